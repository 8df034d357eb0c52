#include "Version.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The window program as a process: what it answers from a shell, and how it ends.
class ProgramTest : public QObject {
    Q_OBJECT

private:
    // A home and a temporary folder of the test's own, and an offscreen window.
    static QProcessEnvironment environment(const QTemporaryDir& root)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.remove(QString::fromLatin1(name));
        // As a session gives it; without one Qt makes one in the temporary folder.
        QDir(root.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        return env;
    }

    static QStringList entries(const QString& folder)
    {
        QStringList found;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

private Q_SLOTS:
    void answersWithoutAWindow_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("--help") << "--help" << "Usage: compactra [FILE]";
        QTest::newRow("-h") << "-h" << "Usage: compactra [FILE]";
        QTest::newRow("--version") << "--version" << QStringLiteral("compactra ") + QString::fromLatin1(compactra::kVersion);
        QTest::newRow("-v after a file") << "-v" << QStringLiteral("compactra ") + QString::fromLatin1(compactra::kVersion);
    }

    // From a shell with no display at all: had the program tried to open its window,
    // the platform would have failed to start.
    void answersWithoutAWindow()
    {
        QFETCH(QString, option);
        QFETCH(QString, firstLine);
        QTemporaryDir root;
        QProcessEnvironment env = environment(root);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QProcess program;
        program.setProcessEnvironment(env);
        const QStringList arguments = option == "-v" ? QStringList{"report.pdf", option} : QStringList{option};
        program.start(QStringLiteral(COMPACTRA_PROGRAM), arguments);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()).split('\n').first(), firstLine);
    }

    void signalsQuitAsClosingDoes_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM (logout)") << SIGTERM;
        QTest::newRow("SIGINT (Ctrl+C)") << SIGINT;
    }

    // The program ends normally and removes its temporary folder, and it has written
    // nothing into the home folder.
    void signalsQuitAsClosingDoes()
    {
        QFETCH(int, signal);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("home")) && QDir(root.path()).mkpath(QStringLiteral("tmp")));
        const QString temporary = root.filePath(QStringLiteral("tmp"));
        QProcess program;
        program.setProcessEnvironment(environment(root));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(COMPACTRA_PROGRAM), QStringList{});
        QVERIFY(program.waitForStarted());
        // The folder is made once the program listens for the signals.
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(temporary).entryList({QStringLiteral("compactra-*")}, QDir::Dirs).isEmpty(), 30000);

        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(entries(temporary), QStringList());
        QCOMPARE(entries(root.filePath(QStringLiteral("home"))), QStringList());
    }

    // Under a real X server and window manager, the window's names (WM_NAME and the
    // UTF-8 _NET_WM_NAME that window lists and task bars show) are the program's.
    // Needs Xvfb, openbox and xprop (scripts/install-deps.sh --desktop).
    void theWindowManagerListsTheWindowByName()
    {
        for (const char* tool : {"xvfb-run", "Xvfb", "openbox", "xprop", "xauth"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
        }
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("home")) && QDir(root.path()).mkpath(QStringLiteral("tmp")));
        QProcessEnvironment env = environment(root);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Waits until the window manager lists a window, prints the names of what it
        // lists, then closes the program as the session would.
        const QString script = QStringLiteral(R"(
openbox >/dev/null 2>&1 &
manager=$!
"$0" >/dev/null 2>&1 &
program=$!
for attempt in $(seq 900); do
  windows=$(xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*')
  [ -n "$windows" ] && break
  sleep 0.1
done
for window in $windows; do xprop -id "$window" WM_NAME _NET_WM_NAME; done
kill -TERM $program; wait $program; echo "ended $?"
kill $manager
)");
        QProcess session;
        session.setProcessEnvironment(env);
        session.start(QStringLiteral("xvfb-run"), {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1366x768x24"),
                                                   QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral(COMPACTRA_PROGRAM)});
        QVERIFY(session.waitForFinished(180000));
        const QStringList lines = QString::fromUtf8(session.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines, (QStringList{R"(WM_NAME(STRING) = "Compactra")", R"(_NET_WM_NAME(UTF8_STRING) = "Compactra")", "ended 0"}));
    }
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "ProgramTest.moc"
