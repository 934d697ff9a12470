/*
 * Checks how the main window picks its screen. It tests the pure routeMainScreen over a
 * MainRouteState, then a MainRouter built from UserDefaults. It also covers how selectBrowser,
 * setHasFullDiskAccess, finishSplash, the settings calls and stored-default changes move the
 * router, with screenChanged carrying the new screen and an animated flag. PipelinePosts counts
 * posts of the start-history-pipeline notification so a test can tell when routing starts that
 * pipeline. Tests that depend on stored state write keys before building a router, because the
 * router reads the store when it is made.
 */
#include "app/AppStartup.h"
#include "app/MainRouter.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include "StoredDefaults.h"

#include <QSignalSpy>
#include <QtTest>

using namespace cadrix;

// Registers MainScreen with the meta-type system so it can be a data column and be read back out
// of the QVariant arguments that QSignalSpy records.
Q_DECLARE_METATYPE(cadrix::MainScreen)

namespace {
// Counts every post of the start-history-pipeline notification from its construction on, so build
// it before the router whose posts are being counted.
struct PipelinePosts {
    int count = 0;
    // Passed to NotificationCenter as the observer's context; because a QObject member makes the
    // struct neither copyable nor movable, the this captured by the lambda stays valid.
    QObject context;
    PipelinePosts() {
        NotificationCenter::shared().observe(QString::fromLatin1(AppStartup::startHistoryPipelineNotification), &context,
                                             [this](const QVariantMap&) { ++count; });
    }
};
} // namespace

class TestMainRouting : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init() before each test function, so every test runs against the test store.
    void init() { UserDefaults::useTestStore(); }

    // The rows show this priority: no browser chosen gives the picker; Safari without access gives
    // the access screen, ahead of the splash and of settings; a pending splash comes next; then
    // onboarding when not onboarded, where the settings flag is ignored; otherwise settings or
    // history.
    void routesTheState_data() {
        QTest::addColumn<bool>("hasSelectedBrowser");
        QTest::addColumn<QString>("browser");
        QTest::addColumn<bool>("access");
        QTest::addColumn<bool>("splash");
        QTest::addColumn<bool>("onboarded");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<MainScreen>("screen");
        // Browser choice first, whatever else holds.
        QTest::newRow("fresh") << false << "chrome" << false << true << false << false << MainScreen::browserPicker;
        QTest::newRow("no choice, onboarded, safari") << false << "safari" << false << false << true << true << MainScreen::browserPicker;
        // Full Disk Access only for Safari without access, before the splash.
        QTest::newRow("safari without access") << true << "safari" << false << true << true << false << MainScreen::fullDiskAccess;
        QTest::newRow("safari without access, in settings") << true << "safari" << false << false << true << true << MainScreen::fullDiskAccess;
        QTest::newRow("safari with access") << true << "safari" << true << true << false << false << MainScreen::splash;
        QTest::newRow("firefox without access") << true << "firefox" << false << true << false << false << MainScreen::splash;
        // An unknown name routes like chrome, so lacking access does not matter and the pending
        // splash shows.
        QTest::newRow("unknown browser counts as chrome") << true << "netscape" << false << true << false << false << MainScreen::splash;
        // Safari is matched case-sensitively: "Safari" is unknown, so with no splash and
        // onboarding done the row lands on history even without access.
        QTest::newRow("capitalised safari is unknown") << true << "Safari" << false << false << true << false << MainScreen::history;
        // After the splash: onboarding, then history or settings.
        QTest::newRow("not onboarded") << true << "chrome" << false << false << false << false << MainScreen::onboarding;
        QTest::newRow("not onboarded, settings flag ignored") << true << "chrome" << false << false << false << true << MainScreen::onboarding;
        QTest::newRow("onboarded") << true << "brave" << false << false << true << false << MainScreen::history;
        QTest::newRow("onboarded, settings") << true << "brave" << false << false << true << true << MainScreen::settings;
        QTest::newRow("safari granted, settings") << true << "safari" << true << false << true << true << MainScreen::settings;
        // The splash outranks settings: onboarded with settings open, a pending splash still shows
        // first.
        QTest::newRow("splash before settings") << true << "chrome" << false << true << true << true << MainScreen::splash;
    }
    void routesTheState() {
        QFETCH(bool, hasSelectedBrowser);
        QFETCH(QString, browser);
        QFETCH(bool, access);
        QFETCH(bool, splash);
        QFETCH(bool, onboarded);
        QFETCH(bool, settings);
        QFETCH(MainScreen, screen);
        // The aggregate's field order (hasSelectedBrowser, browser, onboarded, access, splash,
        // settings) differs from the column order, so keep this list in field order when either
        // changes.
        const MainRouteState state{hasSelectedBrowser, browser, onboarded, access, splash, settings};
        // Compared through screenName so both sides are plain strings.
        QCOMPARE(screenName(routeMainScreen(state)), screenName(screen));
    }

    void routerFollowsTheUserDefaults_data() {
        QTest::addColumn<QStringList>("defaults"); // key=value pairs written before the router is made
        QTest::addColumn<MainScreen>("screen");
        QTest::newRow("empty store") << QStringList() << MainScreen::browserPicker;
        // With hasSelectedBrowser set but no selectedBrowser, the browser counts as chrome, so
        // even without access the router skips the access screen.
        QTest::newRow("absent browser is chrome") << QStringList{"hasSelectedBrowser=true"} << MainScreen::splash;
        QTest::newRow("safari") << QStringList{"hasSelectedBrowser=true", "selectedBrowser=safari"} << MainScreen::fullDiskAccess;
        // A flag stored as false counts as no choice, even when onboarding is done.
        QTest::newRow("flag stored as false") << QStringList{"hasSelectedBrowser=false", "hasCompletedOnboarding=true"}
                                              << MainScreen::browserPicker;
    }
    void routerFollowsTheUserDefaults() {
        QFETCH(QStringList, defaults);
        QFETCH(MainScreen, screen);
        test::storeDefaults(defaults);
        // The constructor's argument is the access state, as the access column of
        // choosingABrowserMovesOnAnimated shows; the router reads the store when made.
        const MainRouter router(false);
        QCOMPARE(screenName(router.screen()), screenName(screen));
    }

    void choosingABrowserMovesOnAnimated_data() {
        QTest::addColumn<QString>("browser");
        QTest::addColumn<bool>("access");
        QTest::addColumn<MainScreen>("screen");
        QTest::addColumn<int>("posts");
        QTest::newRow("chrome") << "chrome" << false << MainScreen::splash << 1;
        QTest::newRow("firefox") << "firefox" << false << MainScreen::splash << 1;
        QTest::newRow("safari without access") << "safari" << false << MainScreen::fullDiskAccess << 0;
        QTest::newRow("safari with access") << "safari" << true << MainScreen::splash << 1;
    }
    void choosingABrowserMovesOnAnimated() {
        QFETCH(QString, browser);
        QFETCH(bool, access);
        QFETCH(MainScreen, screen);
        QFETCH(int, posts);
        // A different earlier choice, so the check below shows that selectBrowser overwrites it.
        UserDefaults::shared().setString("selectedBrowser", "brave");
        // Built before the router so any post made during selectBrowser is counted.
        PipelinePosts pipeline;
        MainRouter router(access);
        QSignalSpy changes(&router, &MainRouter::screenChanged);
        // Each row's browser must be a raw value that fromRawValue accepts, since its result is
        // dereferenced here.
        router.selectBrowser(*BrowserKind::fromRawValue(browser));
        QCOMPARE(UserDefaults::shared().stringValue("selectedBrowser"), browser);
        QCOMPARE(UserDefaults::shared().optionalBool("hasSelectedBrowser"), std::optional<bool>(true));
        // Exactly one change, whose arguments are the new screen and true for an animated move;
        // the pipeline is posted once unless the route stops on the access screen.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(screenName(changes.at(0).at(0).value<MainScreen>()), screenName(screen));
        QVERIFY(changes.at(0).at(1).toBool());
        QCOMPARE(pipeline.count, posts);
    }

    void grantingAccessOnTheAccessScreenPostsOnce() {
        UserDefaults::shared().setString("selectedBrowser", "safari");
        PipelinePosts pipeline;
        MainRouter router(false);
        // Safari without access: the router stops on the access screen and posts nothing yet.
        router.selectBrowser(BrowserKind::safari);
        QCOMPARE(router.screen(), MainScreen::fullDiskAccess);
        QCOMPARE(pipeline.count, 0);

        // The spy starts after the selection so it records only the access change.
        QSignalSpy changes(&router, &MainRouter::screenChanged);
        // Granting access moves from the access screen to the splash and posts the pipeline once;
        // this move is not animated.
        router.setHasFullDiskAccess(true);
        QCOMPARE(pipeline.count, 1);
        QCOMPARE(router.screen(), MainScreen::splash);
        QCOMPARE(changes.size(), 1);
        QVERIFY(!changes.at(0).at(1).toBool());

        router.setHasFullDiskAccess(true); // no change: nothing more
        QCOMPARE(pipeline.count, 1);
    }

    void accessChangesElsewherePostNothing() {
        UserDefaults::shared().setBool("hasSelectedBrowser", true);
        UserDefaults::shared().setString("selectedBrowser", "chrome");
        PipelinePosts pipeline;
        MainRouter router(false);
        router.setHasFullDiskAccess(true); // on the splash: not the access screen
        router.setHasFullDiskAccess(false);
        // Only a grant that moves the router off the access screen posts, so toggling access on
        // any other screen posts nothing.
        QCOMPARE(pipeline.count, 0);
    }

    void splashSettingsAndOnboarding() {
        // No browser name is stored, so this counts as chrome and a new router shows the splash
        // until finishSplash.
        UserDefaults::shared().setBool("hasSelectedBrowser", true);
        MainRouter router(false);
        QSignalSpy changes(&router, &MainRouter::screenChanged);
        QCOMPARE(router.screen(), MainScreen::splash);

        router.finishSplash(); // animated
        QCOMPARE(router.screen(), MainScreen::onboarding);
        UserDefaults::shared().setBool("hasCompletedOnboarding", true); // the onboarding finishes
        // The router follows stored-default changes itself; nothing is called on it to leave
        // onboarding.
        QCOMPARE(router.screen(), MainScreen::history);
        router.openSettings();
        QCOMPARE(router.screen(), MainScreen::settings);
        router.closeSettings();
        QCOMPARE(router.screen(), MainScreen::history);

        // Each change becomes its screen name, with "~" appended when the move was animated; here
        // only the end of the splash is animated.
        QStringList seen;
        for (const QList<QVariant>& change : changes)
            seen << screenName(change.at(0).value<MainScreen>()) + (change.at(1).toBool() ? "~" : "");
        QCOMPARE(seen, (QStringList{"onboarding~", "history", "settings", "history"}));

        UserDefaults::shared().setDouble("tuning_depthCap", 2.5); // another key: no change
        QCOMPARE(changes.size(), 4);
        QCOMPARE(MainRouter(false).screen(), MainScreen::splash); // a reopened window shows the splash again
    }

    // Onboarded with no browser chosen, the router waits on the picker until migrateBrowserChoice
    // writes a choice; the router then moves on by itself, and since onboarding is done the splash
    // leads straight to history.
    void theMigrationMovesTheRoutingOn() {
        UserDefaults::shared().setBool("hasCompletedOnboarding", true);
        MainRouter router(false);
        QCOMPARE(router.screen(), MainScreen::browserPicker);
        AppStartup::migrateBrowserChoice();
        QCOMPARE(router.screen(), MainScreen::splash);
        router.finishSplash();
        QCOMPARE(router.screen(), MainScreen::history);
    }
};

// Runs under a QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(TestMainRouting)
#include "tst_mainrouting.moc"
