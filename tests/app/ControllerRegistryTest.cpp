/*
 * Tests how ControllerRegistry and Navigator share controller lifetimes. The registry keeps one
 * controller per type and ties it to the page that is current when it is obtained. Navigator opens
 * routes by name and pushes a page together with its controller. A controller outlives back() and
 * is released only by pageDisposed() for its own page, through deferred deletion. Destroying the
 * registry instead deletes its controllers at once.
 */
#include "shell/ControllerRegistry.h"
#include "controllers/ImageCompressController.h"
#include "platform/Services.h"
#include "shell/Navigator.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace compactra;

// Two distinct empty QObject types, so the checks can show that the registry keeps its per-type
// slots apart.
class FirstController : public QObject {
    Q_OBJECT
};

class SecondController : public QObject {
    Q_OBJECT
};

class ControllerRegistryTest : public QObject {
    Q_OBJECT

private:
    // Runs pending deleteLater() deletions now, because no event loop runs inside a test function;
    // a QPointer to a released controller is null only after this.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private Q_SLOTS:
    // At the end of the program no event loop would run a later deletion: the
    // controllers (and so their running jobs) go with the registry.
    void controllersGoWithTheRegistryAtOnce()
    {
        QPointer<QObject> controller;
        {
            ControllerRegistry registry;
            controller = registry.obtain(std::make_unique<FirstController>());
        }
        QVERIFY(controller.isNull());
    }

    // A second obtain() for a type already registered returns the first instance and deletes the
    // one passed in immediately, since fresh is null without any flushDeletes().
    void secondObtainDropsTheFreshInstance()
    {
        ControllerRegistry registry;
        auto* first = new FirstController;
        QCOMPARE(registry.obtain(std::unique_ptr<FirstController>(first)), first);

        QPointer<FirstController> fresh = new FirstController;
        QCOMPARE(registry.obtain(std::unique_ptr<FirstController>(fresh.data())), first);
        QVERIFY(fresh.isNull());
        QCOMPARE(registry.find<FirstController>(), first);
        QCOMPARE(registry.find<SecondController>(), nullptr);
    }

    void reopeningAToolGetsAFreshController()
    {
        ControllerRegistry registry;
        Navigator navigator(registry, Services::instance());

        navigator.open(QStringLiteral("ZipScreen"));
        const int firstPage = registry.currentPage();
        QPointer<QObject> first = registry.obtain(std::make_unique<FirstController>());
        // Redraws of the same page keep the one instance.
        QCOMPARE(registry.obtain(std::make_unique<FirstController>()), first.data());

        navigator.back();
        // Released only when the page is disposed after its exit transition.
        QCOMPARE(registry.find<FirstController>(), first.data());
        navigator.pageDisposed(firstPage);
        QCOMPARE(registry.find<FirstController>(), nullptr);
        flushDeletes();
        QVERIFY(first.isNull());

        navigator.open(QStringLiteral("ZipScreen"));
        QObject* second = registry.obtain(std::make_unique<FirstController>());
        QVERIFY(second != nullptr);
        QCOMPARE(registry.find<FirstController>(), second);
    }

    // Controllers on stacked pages are released page by page: disposing the upper page frees its
    // controller and leaves the lower page's controller alive.
    void eachPageReleasesOnlyWhatItStarted()
    {
        ControllerRegistry registry;
        Navigator navigator(registry, Services::instance());

        navigator.open(QStringLiteral("PdfCompressView"));
        const int lower = registry.currentPage();
        QPointer<QObject> lowerController = registry.obtain(std::make_unique<FirstController>());

        navigator.open(QStringLiteral("SettingsView"));
        const int upper = registry.currentPage();
        QPointer<QObject> upperController = registry.obtain(std::make_unique<SecondController>());
        // Looking up a controller from another page does not move it to this page.
        QCOMPARE(registry.find<FirstController>(), lowerController.data());

        navigator.back();
        navigator.pageDisposed(upper);
        flushDeletes();
        QVERIFY(upperController.isNull());
        QVERIFY(!lowerController.isNull());

        navigator.back();
        navigator.pageDisposed(lower);
        flushDeletes();
        QVERIFY(lowerController.isNull());
        // A second disposal of the same page, or of one that started nothing, is harmless.
        navigator.pageDisposed(lower);
        // An id that no page ever received.
        navigator.pageDisposed(12345);
    }

    // open() refuses unknown routes and the route already on top, and back() never goes below the
    // home route "/", which leaves a depth of 1.
    void navigatorIgnoresThePageOnTopAndNeverPopsHome()
    {
        ControllerRegistry registry;
        Navigator navigator(registry, Services::instance());
        QCOMPARE(navigator.topName(), QStringLiteral("/"));

        QSignalSpy pushed(&navigator, &Navigator::pushRequested);
        QVERIFY(!navigator.open(QStringLiteral("NoSuchScreen")));
        QVERIFY(navigator.open(QStringLiteral("ImageCompressScreen")));
        QVERIFY(!navigator.open(QStringLiteral("ImageCompressScreen")));
        // The route's screen file and a fresh controller, registered for the new page.
        QCOMPARE(pushed.size(), 1);
        // Argument 0 is the screen's QML path under tools/; argument 2 is the controller created
        // for the new page.
        QCOMPARE(pushed[0][0].toString(), QStringLiteral("tools/ImageCompressScreen.qml"));
        QCOMPARE(pushed[0][2].value<QObject*>(), registry.find<ImageCompressController>());
        QVERIFY(registry.find<ImageCompressController>() != nullptr);
        QCOMPARE(navigator.depth(), 2);
        QCOMPARE(navigator.topName(), QStringLiteral("/ImageCompressScreen"));

        navigator.back();
        navigator.back();
        navigator.back();
        QCOMPARE(navigator.depth(), 1);
        QCOMPARE(navigator.topName(), QStringLiteral("/"));
    }
};

// Builds a QCoreApplication only, so the tests need no GUI.
QTEST_GUILESS_MAIN(ControllerRegistryTest)
#include "ControllerRegistryTest.moc"
