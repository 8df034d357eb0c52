/*
 * Checks that KeyboardUse tracks whether the keyboard or the mouse was pressed last, by sending
 * synthetic events to a bare window. Each row plays a string of presses and then checks the final
 * active state and how many times activeChanged fired.
 */
#include "shell/KeyboardUse.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace compactra;

class KeyboardUseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lastPressDecides_data()
    {
        // Each character is one event, played in order.
        QTest::addColumn<QString>("presses"); // k: a key, m: a mouse button, r: a key's release
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("changes");
        QTest::newRow("nothing yet") << "" << false << 0;
        QTest::newRow("a key") << "k" << true << 1;
        QTest::newRow("keys") << "kkk" << true << 1;
        // The key turns it on and the mouse turns it off, so it changes twice.
        QTest::newRow("a key, then the mouse") << "km" << false << 2;
        QTest::newRow("the mouse, then a key") << "mk" << true << 1;
        // A key release does not count as keyboard use, so nothing changes after the mouse.
        QTest::newRow("a release is no press") << "mr" << false << 0;
    }

    void lastPressDecides()
    {
        QFETCH(QString, presses);
        QFETCH(bool, active);
        QFETCH(int, changes);
        // KeyboardUse is not attached to the window, yet sees events sent to it.
        QWindow window;
        KeyboardUse use;
        QSignalSpy spy(&use, &KeyboardUse::activeChanged);
        for (const QChar press : presses) {
            if (press == u'k') {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                QCoreApplication::sendEvent(&window, &key);
            } else if (press == u'r') {
                QKeyEvent key(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
                QCoreApplication::sendEvent(&window, &key);
            } else {
                QMouseEvent mouse(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(&window, &mouse);
            }
        }
        QCOMPARE(use.active(), active);
        QCOMPARE(spy.count(), changes);
    }
};

// A full GUI application is used because the test creates a QWindow.
QTEST_MAIN(KeyboardUseTest)
#include "KeyboardUseTest.moc"
