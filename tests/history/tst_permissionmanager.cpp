/*
 * Tests PermissionManager, which on creation checks whether the selected browser's history file
 * under a given home folder can be opened, logs each step with an "[FDA]" prefix, and can poll
 * every two seconds until that file opens. Each test builds a temporary home folder, a
 * test::TestClock whose advance() wakes the manager's pending sleeps, and a LogCapture that
 * records only the lines logged after it is made, so where the capture is created decides which
 * lines a test sees. pendingSleeps() counts the polls still waiting, which is how the tests tell a
 * running poll from one that has ended.
 */
#include "TestClock.h"
#include "history/PermissionManager.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;

namespace {
// Creates an empty History.db under the home folder's Library/Safari folder; a file that opens is
// all the manager needs to report access. qFatal stops the whole test run, because nothing after
// this could mean anything without the file.
void grantAccess(const QTemporaryDir& home) {
    QDir().mkpath(home.filePath("Library/Safari"));
    QFile f(home.filePath("Library/Safari/History.db"));
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot create the history file");
}

// Counts only lines equal to the whole text, not lines that merely contain it.
qsizetype countLines(const LogCapture& log, const QString& line) { return log.lines().count(line); }
} // namespace

// QtTest runs init() before each row of each test function, so every row starts from a fresh store
// with the protected browser chosen.
class TestPermissionManager : public QObject {
    Q_OBJECT
private slots:
    // Safari is the browser whose file is protected; the tests below choose it.
    void init() {
        // Each call gives a store with nothing set, so no setting carries over from an earlier
        // row.
        UserDefaults::useTestStore();
        UserDefaults::shared().setString("selectedBrowser", "safari");
    }

    // Another browser's probe speaks of its own history file only, and of nothing when it has none.
    void otherBrowsersProbeTheirOwnFile_data() {
        // The browser column holds the raw value stored under "selectedBrowser"; an empty value
        // leaves the key unset.
        QTest::addColumn<QString>("browser");
        QTest::addColumn<QString>("file"); // under the home folder; empty: none
        QTest::newRow("chrome with a history") << "chrome" << ".config/google-chrome/Default/History";
        QTest::newRow("firefox with a history") << "firefox" << ".mozilla/firefox/abc.default/places.sqlite";
        QTest::newRow("chrome without one") << "chrome" << "";
        // With the key unset, the manager still must not turn to the protected browser's file that
        // grantAccess creates.
        QTest::newRow("nothing chosen yet") << "" << "";
    }
    void otherBrowsersProbeTheirOwnFile() {
        QFETCH(QString, browser);
        QFETCH(QString, file);
        // Wipes what init() stored, so the empty-browser row really runs with no choice saved.
        UserDefaults::useTestStore();
        if (!browser.isEmpty())
            UserDefaults::shared().setString("selectedBrowser", browser);
        QTemporaryDir home;
        grantAccess(home); // a Safari file that must not be spoken of
        if (!file.isEmpty()) {
            // Profile paths are several folders deep, so every parent folder is made before the
            // file is created.
            QVERIFY(QDir().mkpath(QFileInfo(home.filePath(file)).path()));
            QFile history(home.filePath(file));
            QVERIFY(history.open(QIODevice::WriteOnly));
        }
        test::TestClock clock;
        LogCapture log;
        PermissionManager manager(home.path(), clock);
        // Checked before the rows split, so it holds in every row, whether or not a file exists.
        QVERIFY(log.lines().filter("Safari").isEmpty());
        // With no file the manager has no path and logs nothing at all, not even the "checking
        // path" line.
        if (file.isEmpty()) {
            QVERIFY(log.lines().isEmpty());
            QVERIFY(manager.historyPath().isEmpty());
            return;
        }
        const QString path = home.filePath(file);
        QCOMPARE(manager.historyPath(), path);
        QVERIFY(manager.hasFullDiskAccess());
        // These are the same three lines the protected browser logs when it is granted, so any
        // browser whose file opens reports access.
        QCOMPARE(log.lines(), QStringList({"[FDA] init — checking path: " + path, "[FDA] ✅ open() succeeded — path: " + path,
                                           "[FDA] init result — hasFullDiskAccess: true"}));
    }

    void probesOnceAtCreation_data() {
        QTest::addColumn<bool>("granted");
        QTest::newRow("without access") << false;
        QTest::newRow("with access") << true;
    }
    void probesOnceAtCreation() {
        QFETCH(bool, granted);
        QTemporaryDir home;
        if (granted)
            grantAccess(home);
        test::TestClock clock;
        LogCapture log;
        PermissionManager manager(home.path(), clock);
        // The path is built from the home folder alone; it does not depend on whether the file
        // exists.
        const QString path = home.path() + "/Library/Safari/History.db";
        QCOMPARE(manager.historyPath(), path);
        QCOMPARE(manager.hasFullDiskAccess(), granted);
        // The settings link is the same whether or not access is granted.
        QCOMPARE(manager.settingsURL().toString(),
                 QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"));
        if (granted)
            QCOMPARE(log.lines(), QStringList({"[FDA] init — checking path: " + path,
                                               "[FDA] ✅ open() succeeded — path: " + path,
                                               "[FDA] init result — hasFullDiskAccess: true"}));
        else
            QCOMPARE(log.lines(), QStringList({"[FDA] init — checking path: " + path,
                                               "[FDA] ❌ open() failed — path: " + path,
                                               "[FDA]    errno 2: No such file or directory",
                                               "[FDA] init result — hasFullDiskAccess: false"}));
        // Creating the manager probes once and leaves no sleep behind, so no poll starts until
        // startPermissionPolling().
        QCOMPARE(clock.pendingSleeps(), 0);
    }

    // The poll probes every 2 seconds and stops for good once access appears.
    void pollFindsTheGrant() {
        QTemporaryDir home;
        test::TestClock clock;
        PermissionManager manager(home.path(), clock);
        // The spy is attached before polling starts, so it catches the single change the grant
        // causes.
        QSignalSpy changed(&manager, &PermissionManager::hasFullDiskAccessChanged);
        // The capture is made after the manager, so the creation probe's lines are left out.
        LogCapture log;
        manager.startPermissionPolling();
        QCOMPARE(log.lines(), QStringList({"[FDA] starting poll every 2s…"}));
        // Probes land at 2s, 4s and 6s after the start: none at 1999ms, the first at 2000ms, and
        // three once 6000ms have passed.
        clock.advance(1999ms);
        QCOMPARE(countLines(log, "[FDA] polling…"), 0);
        clock.advance(1ms);
        QCOMPARE(countLines(log, "[FDA] polling…"), 1);
        clock.advance(4s);
        QCOMPARE(countLines(log, "[FDA] polling…"), 3);
        QVERIFY(!manager.hasFullDiskAccess());

        // The file appears between probes; the probe at 8s opens it, so access becomes true and
        // the change signal fires once.
        grantAccess(home);
        clock.advance(2s);
        QVERIFY(manager.hasFullDiskAccess());
        QCOMPARE(changed.size(), 1);
        // The successful probe schedules no further sleep, so the poll has ended.
        QCOMPARE(clock.pendingSleeps(), 0);
        clock.advance(1min);
        // The count stays at 4, the 8s probe being the last; a further minute of clock time brings
        // no more probes.
        QCOMPARE(countLines(log, "[FDA] polling…"), 4);
    }

    // A second start replaces the poll: the first one probes once more when it wakes, then ends.
    void restartLeavesOnePoll() {
        QTemporaryDir home;
        test::TestClock clock;
        PermissionManager manager(home.path(), clock);
        LogCapture log;
        manager.startPermissionPolling();
        // The first poll sleeps until 2s; the second one, started at 1s, sleeps until 3s.
        clock.advance(1s);
        manager.startPermissionPolling();
        QCOMPARE(countLines(log, "[FDA] starting poll every 2s…"), 2);
        // At 2s the first poll wakes, probes once, finds it has been replaced and ends without
        // sleeping again.
        clock.advance(1s); // the replaced poll's last probe
        QCOMPARE(countLines(log, "[FDA] polling…"), 1);
        clock.advance(1s);
        // At 3s the second poll makes its first probe.
        QCOMPARE(countLines(log, "[FDA] polling…"), 2);
        clock.advance(10s);
        // The second poll probes at 5s, 7s, 9s, 11s and 13s, so five more probes give seven in
        // all.
        QCOMPARE(countLines(log, "[FDA] polling…"), 7);
        // One sleep is left, the second poll's, so a restart leaves a single poll running.
        QCOMPARE(clock.pendingSleeps(), 1);
    }

    void replacedPollStillReportsAGrant() {
        QTemporaryDir home;
        test::TestClock clock;
        PermissionManager manager(home.path(), clock);
        manager.startPermissionPolling();
        clock.advance(1s);
        manager.startPermissionPolling();
        grantAccess(home);
        // At 2s the replaced poll makes its last probe and opens the file; its result still sets
        // access.
        clock.advance(1s);
        QVERIFY(manager.hasFullDiskAccess());
        clock.advance(1s); // the newer poll was stopped by the grant
        QCOMPARE(clock.pendingSleeps(), 0);
    }

    void pollEndsWithItsManager() {
        QTemporaryDir home;
        test::TestClock clock;
        auto* manager = new PermissionManager(home.path(), clock);
        manager->startPermissionPolling();
        // The manager is deleted while its poll is asleep.
        delete manager;
        LogCapture log;
        // Moving the clock past the wake time logs nothing and leaves no sleep: the pending poll
        // went with its manager.
        clock.advance(10s);
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(clock.pendingSleeps(), 0);
    }
};

// Builds a main() with a QCoreApplication and no GUI; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPermissionManager)
#include "tst_permissionmanager.moc"
