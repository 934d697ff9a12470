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
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString home = dir.filePath("home"), cache = dir.filePath("cache"), temp = dir.filePath("tmp");
        const QString config = dir.filePath("config"), runtime = dir.filePath("run");
        for (const QString& folder : {home + "/.config/google-chrome/Default", cache, temp, config + "/Cadrix", dir.filePath("data")})
            QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkdir(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        {
            HistoryFixture fixture(HistoryFixture::Layout::chromium, home + "/.config/google-chrome/Default/History");
            fixture.addVisit(fixture.addPage("https://example.com/", "Example"),
                             double(QDateTime::currentSecsSinceEpoch()) - 3600);
        }
        {
            QFile ini(config + "/Cadrix/Cadrix.ini");
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[General]\nhasCompletedOnboarding=true\nhasSelectedBrowser=true\nselectedBrowser=chrome\n");
        }

        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", config);
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_CACHE_HOME", cache);
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("TMPDIR", temp);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("CADRIX_BACKEND_URL", "http://127.0.0.1:9"); // nothing answers: the start goes on without
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(CADRIX_APP), {});
        QVERIFY(app.waitForStarted(10000));

        const auto copies = [&] {
            QStringList found;
            for (const QString& folder : {cache + "/Cadrix", temp})
                for (const QString& entry : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
                    if (entry.startsWith("history_") || entry.startsWith("cadrix_"))
                        found << entry;
            return found;
        };
        // The first load keeps its copy in the private cache folder.
        QTRY_VERIFY_WITH_TIMEOUT(!copies().isEmpty() && app.state() == QProcess::Running, 60000);
        QVERIFY(QDir(cache + "/Cadrix").entryList(QDir::Dirs | QDir::NoDotAndDotDot).first().startsWith("history_chrome_"));

        QCOMPARE(::kill(pid_t(app.processId()), signal), 0);
        QVERIFY(app.waitForFinished(30000));
        const QString output = QString::fromUtf8(app.readAll());
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY2(output.contains(QStringLiteral("[app] %1 received; quitting").arg(name)), qPrintable(output));
        QCOMPARE(copies(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
