#include "HistoryFixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <vector>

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

    // Ended while one kind of its background work runs, by closing its window or by SIGTERM, and
    // many times over, since a run that goes wrong does so at a moment of its own: every run ends
    // as a normal quit does. A worker left drawing or reading while the process took apart what it
    // touches crashed it.
    void aQuitWhileWorkRunsEndsNormally_data() {
        QTest::addColumn<QString>("work");
        QTest::addColumn<bool>("byWindow");
        for (const char* work : {"picture", "layout", "history", "cache", "store"}) {
            QTest::addRow("%s, window", work) << QString::fromLatin1(work) << true;
            QTest::addRow("%s, SIGTERM", work) << QString::fromLatin1(work) << false;
        }
    }
    void aQuitWhileWorkRunsEndsNormally() {
        QFETCH(QString, work);
        QFETCH(bool, byWindow);
        constexpr int kRounds = 5, kAtOnce = 4;
        for (int round = 0; round < kRounds; ++round) {
            std::vector<std::unique_ptr<RunningApp>> apps;
            for (int i = 0; i < kAtOnce; ++i) {
                apps.push_back(std::make_unique<RunningApp>());
                QVERIFY(apps.back()->launch(QStringLiteral(CADRIX_QUIT_PROBE), {work, byWindow ? "window" : "signal"},
                                            work == "history" ? m_largeHistory.fileName() : QString()));
            }
            for (auto& app : apps) {
                QVERIFY2(app->waitForOutput("busy"), qPrintable(QString::fromUtf8(app->output)));
                if (!byWindow)
                    QCOMPARE(::kill(pid_t(app->process.processId()), SIGTERM), 0);
            }
            for (auto& app : apps) {
                QVERIFY(app->process.state() == QProcess::NotRunning || app->process.waitForFinished(60000));
                app->output += app->process.readAll();
                const QString context = QStringLiteral("round %1: %2").arg(round).arg(QString::fromUtf8(app->output));
                QVERIFY2(app->process.exitStatus() == QProcess::NormalExit, qPrintable(context));
                QVERIFY2(app->process.exitCode() == 0, qPrintable(context));
            }
        }
    }

    void initTestCase() {
        // A history of some size, so that its loads take a while.
        QVERIFY(m_largeHistory.open());
        m_largeHistory.close();
        QFile::remove(m_largeHistory.fileName());
        HistoryFixture fixture(HistoryFixture::Layout::chromium, m_largeHistory.fileName());
        fixture.begin();
        const double now = double(QDateTime::currentSecsSinceEpoch());
        for (int i = 0; i < 40000; ++i) {
            const qint64 page = fixture.addPage(QStringLiteral("https://site%1.example/page/%2").arg(i % 300).arg(i),
                                                QStringLiteral("Page %1 about things").arg(i));
            fixture.addVisit(page, now - 3600 - 97.0 * i);
            fixture.addVisit(page, now - 1800 - 131.0 * i);
        }
        fixture.commit();
    }

private:
    QTemporaryFile m_largeHistory;

    // The application on a machine of its own (home, config, data, cache, runtime and temporary
    // folders), onboarded with Chrome and a history of one visit.
    struct RunningApp {
        QTemporaryDir dir;
        QProcess process;
        QByteArray output;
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

        // Waits until the process has printed `text`; false when it ended first.
        bool waitForOutput(const QByteArray& text) {
            return QTest::qWaitFor([&] {
                output += process.readAll();
                return output.contains(text) || process.state() != QProcess::Running;
            }, 60000) && output.contains(text);
        }

        // Starts the application and waits until its first load keeps its copy in the private
        // cache folder.
        bool start() {
            if (!launch(QStringLiteral(CADRIX_APP), {}))
                return false;
            if (!QTest::qWaitFor([this] { return !copies().isEmpty() || process.state() != QProcess::Running; }, 60000) ||
                process.state() != QProcess::Running)
                return false;
            return QDir(cache + "/Cadrix").entryList(QDir::Dirs | QDir::NoDotAndDotDot).first().startsWith("history_chrome_");
        }

        // Starts `program` with `arguments` on this machine; with `history`, the browser's history
        // is a copy of that file.
        bool launch(const QString& program, const QStringList& arguments, const QString& history = {}) {
            const QString home = dir.filePath("home"), config = dir.filePath("config"), runtime = dir.filePath("run");
            for (const QString& folder : {home + "/.config/google-chrome/Default", cache, temp, config + "/Cadrix", dir.filePath("data")})
                if (!QDir().mkpath(folder))
                    return false;
            if (!QDir().mkdir(runtime))
                return false;
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            const QString historyFile = home + "/.config/google-chrome/Default/History";
            if (!history.isEmpty()) {
                if (!QFile::copy(history, historyFile))
                    return false;
            } else {
                HistoryFixture fixture(HistoryFixture::Layout::chromium, historyFile);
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
            process.start(program, arguments);
            return process.waitForStarted(10000);
        }
    };
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
