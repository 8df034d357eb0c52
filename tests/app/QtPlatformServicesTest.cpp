/*
 * Checks two parts of QtPlatformServices: that asking QtWellKnownFolders for Documents creates
 * nothing on disk, and when webEngineRefusal reports that the web engine must not start, given
 * privilege, sandbox settings, the flags variable and the program arguments.
 */
#include "platform/QtPlatformServices.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace compactra;

// Lets std::optional<QString> travel through QTest data columns for QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)

class QtPlatformServicesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Naming Documents (for a dialog to open in) makes nothing in a new home.
    void documentsAreOnlyNamed()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray before = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        // Points the config lookup into the empty home so no user's folder settings affect the
        // result.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
        const QString documents = QtWellKnownFolders().documents();
        // The environment is restored before the checks, so a failing comparison does not leave it
        // changed.
        qputenv("HOME", before);
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(documents, home.path() + "/Documents");
        // Hidden entries are included, so not even a dot-file or config folder may be created.
        QVERIFY(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    // Chromium ends the whole process, rather than failing, when it is started
    // privileged with its sandbox on: the window must see that coming before it makes
    // a web view.
    void refusal_data()
    {
        QTest::addColumn<bool>("privileged");
        QTest::addColumn<bool>("sandboxDisabled");
        QTest::addColumn<std::optional<QString>>("chromiumFlags");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("refused");
        const QStringList plain{"compactra"};
        // An empty optional means the variable is unset, which differs from set but empty (see the
        // last row).
        const std::optional<QString> unset;
        QTest::newRow("a user") << false << false << unset << plain << false;
        QTest::newRow("root") << true << false << unset << plain << true;
        // Disabling the sandbox removes the reason to refuse.
        QTest::newRow("root, sandbox disabled") << true << true << unset << plain << false;
        QTest::newRow("root, --no-sandbox in the flags")
            << true << false << std::optional<QString>(" --disable-gpu   --no-sandbox ") << plain << false;
        // A single-dash form of the switch is accepted as well.
        QTest::newRow("root, one dash") << true << false << std::optional<QString>("-no-sandbox") << plain << false;
        QTest::newRow("root, other flags") << true << false << std::optional<QString>("--disable-gpu") << plain << true;
        QTest::newRow("root, a switch that only starts alike")
            << true << false << std::optional<QString>("--no-sandboxing") << plain << true;
        QTest::newRow("root, after the end of switches")
            << true << false << std::optional<QString>("-- --no-sandbox") << plain << true;
        QTest::newRow("root, after --webEngineArgs")
            << true << false << unset << QStringList{"compactra", "--webEngineArgs", "--no-sandbox"} << false;
        QTest::newRow("root, without --webEngineArgs")
            << true << false << unset << QStringList{"compactra", "--no-sandbox"} << true;
        // The variable, even empty, replaces the arguments' switches.
        QTest::newRow("root, the flags replace the arguments")
            << true << false << std::optional<QString>("") << QStringList{"compactra", "--webEngineArgs", "--no-sandbox"}
            << true;
    }

    void refusal()
    {
        QFETCH(bool, privileged);
        QFETCH(bool, sandboxDisabled);
        QFETCH(std::optional<QString>, chromiumFlags);
        QFETCH(QStringList, arguments);
        QFETCH(bool, refused);
        const WebEngineLaunch launch{
            .privileged = privileged, .sandboxDisabled = sandboxDisabled, .chromiumFlags = chromiumFlags, .arguments = arguments};
        // A refusal is reported by returning a value; an empty optional means it may start.
        QCOMPARE(webEngineRefusal(launch).has_value(), refused);
    }
};

QTEST_GUILESS_MAIN(QtPlatformServicesTest)
#include "QtPlatformServicesTest.moc"
