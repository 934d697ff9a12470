/*
 * Tests the wiring done by LiveStartupServices: changing the stored browser reaches the AI topic
 * caches, the recommendation graph and a new history load. Building the services also hands the
 * notification tuning to the live graph-build hand-over. Each test uses a test store and a
 * temporary support folder, and its history loads are faked, so the browser each load started for
 * can be checked.
 */
#include "app/LiveStartupServices.h"
#include "graph/AITopicService.h"
#include "graph/GraphBuildHandover.h"
#include "graph/RecommendationGraphService.h"
#include "history/BrowserHistoryService.h"
#include "history/PermissionManager.h"
#include "notifications/NotificationTuningConfig.h"
#include "platform/UserDefaults.h"

#include "FakeHistoryLoads.h"
#include "TestClock.h"
#include "TestSupportFolder.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace cadrix;

class TestBrowserSwitch : public QObject {
    Q_OBJECT
private slots:
    void switchReachesTopicCachesAndGraph() {
        UserDefaults::useTestStore();
        test::TestSupportFolder support;
        UserDefaults::shared().setString("selectedBrowser", "chrome");
        // The switch starts from chrome, so the later change to firefox is a real change.
        QCOMPARE(AITopicService::shared().cacheBrowser(), BrowserKind(BrowserKind::chrome));

        test::TestClock clock;
        test::FakeHistoryLoads loads;
        QTemporaryDir home;
        BrowserHistoryService history(loads.loader(), clock);
        PermissionManager permissions(home.path(), clock);
        LiveStartupServices live(history, permissions);
        live.observeBrowserChanges();
        // If the switch were wired twice, graphChanged would reach 2 below.
        live.observeBrowserChanges(); // a second call must not wire the switch twice
        QSignalSpy graphChanged(&RecommendationGraphService::shared(), &RecommendationGraphService::changed);

        UserDefaults::shared().setDouble("tuning_qualityThreshold", 0.5); // another key: nothing happens
        // Lets any queued reaction to the write run before zero is checked.
        QCoreApplication::processEvents();
        QCOMPARE(graphChanged.count(), 0);

        UserDefaults::shared().setString("selectedBrowser", "firefox");
        QTRY_COMPARE(AITopicService::shared().cacheBrowser(), BrowserKind(BrowserKind::firefox));
        QTRY_COMPARE(graphChanged.count(), 1);
        QTRY_VERIFY(loads.started() >= 1);
        // The most recent load started is for the new browser.
        QCOMPARE(loads.browserOf(loads.started() - 1), BrowserKind(BrowserKind::firefox));
        // No entries are held after the switch.
        QVERIFY(history.entries().isEmpty());
    }

    // The application's services hand the graph builds' nodes to the suggestion services: the
    // live hand-over reads their tuning.
    void liveServicesHandTheBuildsToTheSuggestionServices() {
        UserDefaults::useTestStore();
        test::TestSupportFolder support;
        test::TestClock clock;
        test::FakeHistoryLoads loads;
        QTemporaryDir home;
        BrowserHistoryService history(loads.loader(), clock);
        PermissionManager permissions(home.path(), clock);
        // Set before LiveStartupServices is built; the check below shows the live hand-over reads
        // the value then.
        NotificationTuningConfig::shared().setValue(NotificationTuningConfig::sessionWindowMinutes, 45);
        LiveStartupServices live(history, permissions);
        QCOMPARE(GraphBuildHandover::live().sessionWindowMinutes(), 45.0);
    }
};

QTEST_GUILESS_MAIN(TestBrowserSwitch)
#include "tst_browserswitch.moc"
