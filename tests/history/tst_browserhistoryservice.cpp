#include "FakeHistoryLoads.h"
#include "TestClock.h"
#include "history/BrowserHistoryService.h"
#include "platform/UserDefaults.h"

#include <QSignalSpy>
#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;

namespace {
HistoryEntry entry(const QString& url, double timeOnPage = 10.0) {
    const QDateTime visit = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return HistoryEntry{HistoryEntry::makeId(url, visit), url, "Title", "a.com", visit, 1, timeOnPage, std::nullopt};
}

const QString fullDiskAccess = QStringLiteral("Full Disk Access is required to read browser history.");
} // namespace

class TestBrowserHistoryService : public QObject {
    Q_OBJECT

    test::TestClock* clock = nullptr;
    test::FakeHistoryLoads* loads = nullptr;
    BrowserHistoryService* service = nullptr;

private slots:
    void init() {
        UserDefaults::useTestStore();
        clock = new test::TestClock;
        loads = new test::FakeHistoryLoads;
        service = new BrowserHistoryService(loads->loader(), *clock);
    }
    void cleanup() {
        delete service;
        delete loads;
        delete clock; // sleeps still pending belong to loops of deleted services

    }

    void startsEmptyAndIdle() {
        QVERIFY(service->entries().isEmpty());
        QVERIFY(!service->isLoading());
        QVERIFY(service->errorMessage().isNull());
        QCOMPARE(service->lastKnownBrowser(), BrowserKind::chrome);
        QCOMPARE(loads->started(), 0);
    }

    // A reload publishes its list only when it differs; the loading flag goes up and down each time.
    void publishesOnlyARealChange() {
        QSignalSpy entriesSpy(service, &BrowserHistoryService::entriesChanged);
        QSignalSpy loadingSpy(service, &BrowserHistoryService::isLoadingChanged);
        const QList<HistoryEntry> first{entry("https://a.com/1"), entry("https://a.com/2")};

        service->loadOnStart();
        QVERIFY(service->isLoading());
        loads->succeed(0, first);
        QCOMPARE(service->entries(), first);
        QCOMPARE(entriesSpy.size(), 1);
        QVERIFY(!service->isLoading());
        QCOMPARE(loadingSpy.size(), 2);

        service->reloadEntries();
        loads->succeed(1, QList<HistoryEntry>{entry("https://a.com/1"), entry("https://a.com/2")});
        QCOMPARE(entriesSpy.size(), 1);
        QCOMPARE(loadingSpy.size(), 4);

        service->reloadEntries();
        const QList<HistoryEntry> longer{entry("https://a.com/1", 10.5), entry("https://a.com/2")};
        loads->succeed(2, longer);
        QCOMPARE(entriesSpy.size(), 2);
        QCOMPARE(service->entries(), longer);
    }

    // A failed load shows its message beside the last good entries; the next success clears it.
    void failureKeepsTheEntries() {
        QSignalSpy errorSpy(service, &BrowserHistoryService::errorMessageChanged);
        QSignalSpy entriesSpy(service, &BrowserHistoryService::entriesChanged);
        const QList<HistoryEntry> good{entry("https://a.com/")};
        service->reloadEntries();
        loads->succeed(0, good);

        service->reloadEntries();
        loads->fail(0 + 1, BrowserHistoryError::permissionDenied(BrowserKind::safari));
        QCOMPARE(service->entries(), good);
        QCOMPARE(service->errorMessage(), fullDiskAccess);
        QVERIFY(!service->isLoading());

        service->reloadEntries();
        loads->fail(2, BrowserHistoryError::permissionDenied(BrowserKind::safari));
        QCOMPARE(errorSpy.size(), 1); // the same text again is no change

        service->reloadEntries();
        loads->succeed(3, good);
        QVERIFY(service->errorMessage().isNull());
        QCOMPARE(errorSpy.size(), 2);
        QCOMPARE(entriesSpy.size(), 1);
    }

    // Reloads every 30 seconds on the clock, one at a time; a second start replaces the loop.
    void pollsEveryThirtySeconds() {
        service->startPolling();
        service->startPolling();
        clock->advance(29999ms);
        QCOMPARE(loads->started(), 0);
        clock->advance(1ms);
        QCOMPARE(loads->started(), 1);

        clock->advance(5min); // the loop waits for its reload before sleeping again
        QCOMPARE(loads->started(), 1);
        loads->succeed(0, {entry("https://a.com/")});
        clock->advance(29s);
        QCOMPARE(loads->started(), 1);
        clock->advance(1s);
        QCOMPARE(loads->started(), 2);
        loads->succeed(1, {entry("https://a.com/")});
        clock->advance(30s);
        QCOMPARE(loads->started(), 3);
    }

    // Only the newest load decides: an older one that answers late is dropped.
    void dropsAnOlderLoadThatFinishesLate() {
        QSignalSpy loadingSpy(service, &BrowserHistoryService::isLoadingChanged);
        service->reloadEntries(); // a slow poll
        service->reloadEntries(); // the refresh button
        const QList<HistoryEntry> fresh{entry("https://new.com/")};
        loads->succeed(1, fresh);
        QCOMPARE(service->entries(), fresh);
        QVERIFY(!service->isLoading());

        loads->succeed(0, {entry("https://stale.com/")});
        QCOMPARE(service->entries(), fresh);
        QCOMPARE(loadingSpy.size(), 2);
    }

    void staleLoadCannotClearTheFlagOfARunningOne() {
        service->reloadEntries();
        service->reloadEntries();
        loads->fail(0, BrowserHistoryError::queryFailed());
        QVERIFY(service->isLoading());
        QVERIFY(service->errorMessage().isNull());
        loads->succeed(1, {});
        QVERIFY(!service->isLoading());
    }

    void loadsTheSelectedBrowser() {
        UserDefaults::shared().setString("selectedBrowser", "firefox");
        service->reloadEntries();
        QCOMPARE(loads->browserOf(0), BrowserKind::firefox);
        QCOMPARE(service->lastKnownBrowser(), BrowserKind::firefox);
    }

    // Picking another browser empties the list at once, loads the new browser and tells the
    // services with per-browser state.
    void switchLoadsTheNewBrowser() {
        service->observeBrowserChanges();
        service->observeBrowserChanges(); // replaces, does not add, the watch
        service->reloadEntries();
        loads->succeed(0, {entry("https://chrome.com/")});
        QSignalSpy entriesSpy(service, &BrowserHistoryService::entriesChanged);
        QSignalSpy switched(service, &BrowserHistoryService::browserSwitched);

        UserDefaults::shared().setString("selectedBrowser", "firefox");
        QVERIFY(service->entries().isEmpty());
        QCOMPARE(entriesSpy.size(), 1);
        QCOMPARE(switched.size(), 1);
        QCOMPARE(*static_cast<const BrowserKind*>(switched[0][0].constData()), BrowserKind::firefox);
        QCOMPARE(loads->started(), 2);
        QCOMPARE(loads->browserOf(1), BrowserKind::firefox);
        QVERIFY(service->isLoading());

        const QList<HistoryEntry> firefox{entry("https://firefox.com/")};
        loads->succeed(1, firefox);
        QCOMPARE(service->entries(), firefox);
    }

    void switchIgnoresOtherChanges() {
        service->observeBrowserChanges();
        QSignalSpy switched(service, &BrowserHistoryService::browserSwitched);
        UserDefaults::shared().setDouble("tuning_sessionWeight", 0.3);
        UserDefaults::shared().setString("selectedBrowser", "chrome"); // what was already in use
        UserDefaults::shared().setString("selectedBrowser", "Chrome"); // unknown: reads as chrome
        QCOMPARE(switched.size(), 0);
        QCOMPARE(loads->started(), 0);
    }

    // A reload that already read the new choice leaves nothing for the switch to do.
    void reloadCanTakeTheSwitchsPlace() {
        service->reloadEntries();
        loads->succeed(0, {entry("https://chrome.com/")});
        {
            const QSignalBlocker quiet(&UserDefaults::shared());
            UserDefaults::shared().setString("selectedBrowser", "brave");
        }
        service->reloadEntries();
        QSignalSpy switched(service, &BrowserHistoryService::browserSwitched);
        service->handleDefaultsChange();
        QCOMPARE(switched.size(), 0);
        QCOMPARE(service->entries().size(), 1);
        QCOMPARE(loads->started(), 2);
    }

    // The old browser's load answering after the switch can never show its entries.
    void oldBrowsersLateLoadIsDropped() {
        service->observeBrowserChanges();
        service->reloadEntries();
        UserDefaults::shared().setString("selectedBrowser", "safari");
        loads->succeed(0, {entry("https://chrome.com/")});
        QVERIFY(service->entries().isEmpty());
        QVERIFY(service->isLoading());
        loads->fail(1, BrowserHistoryError::permissionDenied(BrowserKind::safari));
        QVERIFY(service->entries().isEmpty());
        QCOMPARE(service->errorMessage(), fullDiskAccess);
    }

    // The application's loader reads on a worker thread and answers on the main thread.
    void backgroundLoaderAnswers() {
        BrowserHistoryService real(BrowserHistoryService::backgroundLoader(), *clock);
        UserDefaults::shared().setString("selectedBrowser", "dia"); // no Linux build: never found here
        real.reloadEntries();
        QVERIFY(real.isLoading());
        QTRY_VERIFY(!real.isLoading());
        QCOMPARE(real.errorMessage(), QStringLiteral("Dia history file not found. Make sure Dia has been opened at least once."));
    }

    // A load that finishes after the service is gone touches nothing.
    void cancelledLoadEndsTheReload() {
        service->reloadEntries();
        delete loads; // an unfinished promise cancels its future
        loads = new test::FakeHistoryLoads;
        QTRY_VERIFY(!service->isLoading());
        QVERIFY(service->entries().isEmpty());
        QVERIFY(service->errorMessage().isNull());
    }

    void outlivedLoadIsHarmless() {
        service->startPolling();
        service->reloadEntries();
        delete service;
        service = nullptr;
        loads->succeed(0, {entry("https://a.com/")});
        clock->advance(1min);
        QCOMPARE(loads->started(), 1);
    }
};

QTEST_GUILESS_MAIN(TestBrowserHistoryService)
#include "tst_browserhistoryservice.moc"
