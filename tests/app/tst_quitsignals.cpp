#include "HistoryFixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>

using namespace cadrix;
using test::HistoryFixture;

// The application as a desktop session or a terminal ends it: SIGTERM at logout, SIGINT from a
// terminal's Ctrl-C, SIGHUP when the terminal closes. Each ends it as its Quit item does, and the
// copy of the browser's history that it keeps between loads goes with it.
class TestQuitSignals : public QObject {
    Q_OBJECT
private slots:
    void aSignalQuitsAndLeavesNoHistoryCopy_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGTERM") << SIGTERM << "SIGTERM";
        QTest::newRow("SIGINT") << SIGINT << "SIGINT";
        QTest::newRow("SIGHUP") << SIGHUP << "SIGHUP";
    }
    void aSignalQuitsAndLeavesNoHistoryCopy() {
        QFETCH(int, signal);
        QFETCH(QString, name);
        RunningApp app;
        QVERIFY(app.start());

        QCOMPARE(::kill(pid_t(app.process.processId()), signal), 0);
        QVERIFY(app.process.waitForFinished(30000));
        const QString output = QString::fromUtf8(app.process.readAll());
        QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.process.exitCode(), 0);
        QVERIFY2(output.contains(QStringLiteral("[app] %1 received; quitting").arg(name)), qPrintable(output));
        QCOMPARE(app.copies(), QStringList());
    }

    // Started with SIGHUP ignored, as "nohup" starts it so that it outlives its terminal: the
    // terminal's end goes unnoticed, and a SIGTERM later still ends it as its Quit item does.
    void aSignalIgnoredAtTheStartStaysIgnored() {
        RunningApp app;
        app.process.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
        QVERIFY(app.start());

        const auto pid = pid_t(app.process.processId());
        // The system's own account of the process: SIGHUP among the signals it ignores.
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        QVERIFY(status.open(QIODevice::ReadOnly));
        quint64 ignored = 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("SigIgn:"))
                ignored = line.mid(7).trimmed().toULongLong(nullptr, 16);
        QVERIFY(ignored & (quint64(1) << (SIGHUP - 1)));
        QCOMPARE(::kill(pid, SIGHUP), 0);
        QCOMPARE(::kill(pid, SIGTERM), 0);
        QVERIFY(app.process.waitForFinished(30000));
        const QString output = QString::fromUtf8(app.process.readAll());
        QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(!output.contains(QStringLiteral("SIGHUP")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("[app] SIGTERM received; quitting")), qPrintable(output));
        QCOMPARE(app.copies(), QStringList());
    }

private:
    // The application on a machine of its own (home, config, data, cache, runtime and temporary
    // folders), onboarded with Chrome and a history of one visit.
    struct RunningApp {
        QTemporaryDir dir;
        QProcess process;
        QString cache = dir.filePath("cache"), temp = dir.filePath("tmp");

        ~RunningApp() {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(10000);
            }
        }

        // The history copies in the cache and temporary folders.
        QStringList copies() const {
            QStringList found;
            for (const QString& folder : {cache + "/Cadrix", temp})
                for (const QString& entry : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
                    if (entry.startsWith("history_") || entry.startsWith("cadrix_"))
                        found << entry;
            return found;
        }

        // Starts the application and waits until its first load keeps its copy in the private
        // cache folder.
        bool start() {
            const QString home = dir.filePath("home"), config = dir.filePath("config"), runtime = dir.filePath("run");
            for (const QString& folder : {home + "/.config/google-chrome/Default", cache, temp, config + "/Cadrix", dir.filePath("data")})
                if (!QDir().mkpath(folder))
                    return false;
            if (!QDir().mkdir(runtime))
                return false;
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            {
                HistoryFixture fixture(HistoryFixture::Layout::chromium, home + "/.config/google-chrome/Default/History");
                fixture.addVisit(fixture.addPage("https://example.com/", "Example"),
                                 double(QDateTime::currentSecsSinceEpoch()) - 3600);
            }
            {
                QFile ini(config + "/Cadrix/Cadrix.ini");
                if (!ini.open(QIODevice::WriteOnly))
                    return false;
                ini.write("[General]\nhasCompletedOnboarding=true\nhasSelectedBrowser=true\nselectedBrowser=chrome\n");
            }

            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("HOME", home);
            env.insert("XDG_CONFIG_HOME", config);
            env.insert("XDG_DATA_HOME", dir.filePath("data"));
            env.insert("XDG_CACHE_HOME", cache);
            env.insert("XDG_RUNTIME_DIR", runtime);
            env.insert("TMPDIR", temp);
            env.insert("QT_QPA_PLATFORM", "offscreen");
            env.insert("CADRIX_BACKEND_URL", "http://127.0.0.1:9"); // nothing answers: the start goes on without
            process.setProcessEnvironment(env);
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(QStringLiteral(CADRIX_APP), {});
            if (!process.waitForStarted(10000))
                return false;
            if (!QTest::qWaitFor([this] { return !copies().isEmpty() || process.state() != QProcess::Running; }, 60000) ||
                process.state() != QProcess::Running)
                return false;
            return QDir(cache + "/Cadrix").entryList(QDir::Dirs | QDir::NoDotAndDotDot).first().startsWith("history_chrome_");
        }
    };
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
