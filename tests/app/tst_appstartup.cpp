#include "app/AppStartup.h"
#include "app/StartupServices.h"
#include "backend/AnalyticsClient.h"
#include "backend/FileSessionStorage.h"
#include "backend/PostHogService.h"
#include "backend/SupabaseService.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include "StandInBackend.h"
#include "StoredDefaults.h"
#include "TestClock.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace cadrix;

// Lets std::optional<bool> serve as a data column in browserChoiceMigration, where an empty
// optional stands for a key that was never stored.
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// Records every call the start-up makes into the local services, in order.
class RecordingServices : public StartupServices {
public:
    // Names appended in the order the start-up calls the overrides, so comparisons check order as
    // well as membership.
    QStringList calls;
    // What hasFullDiskAccess answers; only launchPipelineCondition changes it, for its safari
    // rows.
    bool access = false;

    void startReminders() override { calls << "startReminders"; }
    bool hasFullDiskAccess() override { return access; }
    QCoro::Task<void> loadOnStart() override {
        calls << "loadOnStart";
        co_return;
    }
    void startPolling() override { calls << "startPolling"; }
    void observeBrowserChanges() override { calls << "observeBrowserChanges"; }
    void startGraphScheduling() override { calls << "startGraphScheduling"; }

    // startServices calls startReminders at once, before the backend answers, so it is dropped
    // here and the rest can be compared with pipelineOnce alone.
    QStringList pipelineCalls() const {
        QStringList out = calls;
        out.removeAll("startReminders");
        return out;
    }
};

// The four pipeline steps one start makes, in order; a second start would repeat them and fail
// every comparison against this list.
const QStringList pipelineOnce{"loadOnStart", "startPolling", "observeBrowserChanges", "startGraphScheduling"};

// Posts the same notification the main view sends; the start-up only reacts once startServices has
// run.
void postStartPipeline() { NotificationCenter::shared().post(QString::fromLatin1(AppStartup::startHistoryPipelineNotification)); }

// The start-up against the stand-in backend on loopback, with its own analytics client.
struct Fixture {
    // Member order matters: the backend and analytics client take the clock, and the start-up is
    // built last from services, supabase and analytics, so it is destroyed before the objects it
    // uses.
    test::TestClock clock;
    test::StandInBackend backend{clock};
    QTemporaryDir dir;
    std::unique_ptr<SupabaseService> supabase;
    AnalyticsClient analyticsClient{clock};
    std::unique_ptr<PostHogService> analytics;
    RecordingServices services;
    std::unique_ptr<AppStartup> startup;

    // previewRun goes to PostHogService; the preview row in launchAnalytics expects no events at
    // all.
    explicit Fixture(bool previewRun = false) {
        QVERIFY(backend.listen());
        supabase = std::make_unique<SupabaseService>(backend.settings(), std::make_unique<FileSessionStorage>(dir.filePath("session.json")), clock);
        analytics = std::make_unique<PostHogService>(analyticsClient, backend.settings().analyticsHost, previewRun);
        startup = std::make_unique<AppStartup>(services, *supabase, *analytics);
    }
    // Turns a flat object into app_config rows, e.g. {"posthog_api_key": "phc_remote"} becomes one
    // row with key "posthog_api_key" and value "phc_remote".
    void setConfig(const QJsonObject& keysAndValues) {
        QJsonArray rows;
        for (auto it = keysAndValues.begin(); it != keysAndValues.end(); ++it)
            rows.append(QJsonObject{{"key", it.key()}, {"value", it.value()}});
        backend.setAppConfigRows(rows);
    }
    // Every request to this path answers 503, so that backend step of the launch fails.
    void failPath(const QString& path) {
        backend.setRouteOverride(path, [](const test::HttpRequestRecord&) { return test::HttpAnswer::json(QJsonObject{{"message", "down"}}, 503); });
    }
    // Starts the services and waits for the launch task to end.
    bool launch() {
        // The spy exists before startServices, so a launchFinished that was already emitted is
        // counted and no wait is needed.
        QSignalSpy finished(startup.get(), &AppStartup::launchFinished);
        startup->startServices();
        return finished.size() == 1 || finished.wait(10000);
    }
    QStringList eventNames() const {
        QStringList names;
        for (const QJsonObject& event : backend.analyticsEvents())
            names << event.value("event").toString();
        return names;
    }
};

} // namespace

class TestAppStartup : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so defaults stored by one row never reach the next.
    void init() { UserDefaults::useTestStore(); }

    void startsOnceWhateverTheWindowDoes() {
        test::storeDefaults({"hasSelectedBrowser=true", "selectedBrowser=chrome"});
        Fixture f;
        f.startup->startServices();
        // Right after startServices only the reminders have run; the pipeline comes later, without
        // waiting for the sign-in.
        QCOMPARE(f.services.calls, QStringList{"startReminders"}); // before the backend answers
        QVERIFY(f.launch());
        f.startup->startServices(); // the window appears again
        QCOMPARE(f.services.calls, QStringList{"startReminders"} + pipelineOnce);
        // One sign-up and one configuration request show that the second startServices repeated no
        // backend step.
        QCOMPARE(f.backend.requests("/auth/v1/signup").size(), 1);
        QCOMPARE(f.backend.requests("/rest/v1/app_config").size(), 1);
        QVERIFY(f.startup->servicesStarted());
        QVERIFY(f.startup->pipelineStarted());
    }

    // The history is local: it loads while the backend still holds its answer to the sign-in, and
    // the backend steps keep their own order.
    void theHistoryLoadsWhileTheBackendHasNotAnswered() {
        test::storeDefaults({"hasSelectedBrowser=true", "selectedBrowser=chrome"});
        Fixture f;
        // The override answers with this deferred answer, which keeps the sign-in request open
        // until held->send.
        auto held = std::make_shared<test::DeferredAnswer>();
        f.backend.setRouteOverride("/auth/v1/signup", [held](const test::HttpRequestRecord&) {
            test::HttpAnswer answer;
            answer.deferred = held;
            return std::optional<test::HttpAnswer>(answer);
        });
        QSignalSpy finished(f.startup.get(), &AppStartup::launchFinished);
        f.startup->startServices();
        // QTRY because the pipeline starts asynchronously, yet it starts while the sign-in is
        // still unanswered.
        QTRY_COMPARE(f.services.pipelineCalls(), pipelineOnce);
        QTRY_COMPARE(f.backend.requests("/auth/v1/signup").size(), 1);
        QVERIFY(!held->isSent());
        QCOMPARE(finished.size(), 0);
        // Configuration is fetched only after the sign-in, so nothing is asked for while that is
        // held.
        QCOMPARE(f.backend.requests("/rest/v1/app_config").size(), 0);

        // Even a failed sign-in lets the launch go on to configuration and finish.
        held->send(test::HttpAnswer::json(QJsonObject{{"message", "slow"}}, 503));
        QVERIFY(finished.wait(10000));
        QCOMPARE(f.backend.requests("/rest/v1/app_config").size(), 1);
        // The end of the launch does not run the pipeline a second time.
        QCOMPARE(f.services.pipelineCalls(), pipelineOnce);
    }

    // Whichever of the notification and the end of the launch task comes first starts the
    // pipeline, and nothing starts it again.
    void pipelineStartsExactlyOnce_data() {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("postWhileSigningIn");
        QTest::addColumn<int>("postsAfterLaunch");
        QTest::newRow("notification while signing in, then the launch ends") << true << true << 0;
        QTest::newRow("notification while signing in and after") << true << true << 2;
        QTest::newRow("the launch ends, then two notifications") << true << false << 2;
        QTest::newRow("no browser yet: notification while signing in") << false << true << 1;
        QTest::newRow("no browser yet: notifications after the launch") << false << false << 2;
    }
    void pipelineStartsExactlyOnce() {
        QFETCH(bool, selected);
        QFETCH(bool, postWhileSigningIn);
        QFETCH(int, postsAfterLaunch);
        if (selected)
            test::storeDefaults({"hasSelectedBrowser=true", "selectedBrowser=firefox"});
        Fixture f;
        QSignalSpy finished(f.startup.get(), &AppStartup::launchFinished);
        // Posted before startServices, so this post is lost; the expected result at the end counts
        // only later posts.
        postStartPipeline(); // before the start-up nobody listens
        QVERIFY(f.services.pipelineCalls().isEmpty());

        f.startup->startServices();
        if (postWhileSigningIn) {
            // The sign-in is still out, so the post below lands in the middle of the launch.
            QCOMPARE(finished.size(), 0); // the sign-in request is still out
            postStartPipeline();
            // Checked without waiting: the notification starts the pipeline synchronously.
            QCOMPARE(f.services.pipelineCalls(), pipelineOnce);
        }
        QVERIFY(finished.wait(10000));
        for (int i = 0; i < postsAfterLaunch; ++i)
            postStartPipeline();
        // For example, the row "no browser yet: notifications after the launch" has selected
        // false, postWhileSigningIn false and postsAfterLaunch 2, so started is true and one run
        // is expected.
        const bool started = selected || postWhileSigningIn || postsAfterLaunch > 0;
        QCOMPARE(f.services.pipelineCalls(), started ? pipelineOnce : QStringList());
    }

    void launchPipelineCondition_data() {
        QTest::addColumn<QStringList>("defaults");
        QTest::addColumn<bool>("access");
        QTest::addColumn<bool>("starts");
        QTest::newRow("fresh install") << QStringList() << false << false;
        QTest::newRow("choice stored as false") << QStringList{"hasSelectedBrowser=false", "selectedBrowser=chrome"} << false << false;
        QTest::newRow("chrome") << QStringList{"hasSelectedBrowser=true", "selectedBrowser=chrome"} << false << true;
        // A missing browser key is read as chrome, which needs no disk access.
        QTest::newRow("browser absent reads as chrome") << QStringList{"hasSelectedBrowser=true"} << false << true;
        QTest::newRow("unknown browser reads as chrome") << QStringList{"hasSelectedBrowser=true", "selectedBrowser=mosaic"} << false << true;
        QTest::newRow("safari without access") << QStringList{"hasSelectedBrowser=true", "selectedBrowser=safari"} << false << false;
        QTest::newRow("safari with access") << QStringList{"hasSelectedBrowser=true", "selectedBrowser=safari"} << true << true;
        // The migration marks the choice made and switches the browser to chrome (see
        // browserChoiceMigration), so the pipeline starts without safari access.
        QTest::newRow("onboarded before the choice existed") << QStringList{"hasCompletedOnboarding=true", "selectedBrowser=safari"} << false << true;
    }
    void launchPipelineCondition() {
        QFETCH(QStringList, defaults);
        QFETCH(bool, access);
        QFETCH(bool, starts);
        test::storeDefaults(defaults);
        Fixture f;
        // Set before launch, because hasFullDiskAccess is asked during it.
        f.services.access = access;
        QVERIFY(f.launch());
        QCOMPARE(f.services.pipelineCalls(), starts ? pipelineOnce : QStringList());
    }

    void grantingSafariAccessLaterStartsThePipelineOnce() {
        test::storeDefaults({"hasSelectedBrowser=true", "selectedBrowser=safari"});
        Fixture f;
        QVERIFY(f.launch());
        QVERIFY(f.services.pipelineCalls().isEmpty());
        postStartPipeline(); // the main view, once access is granted
        postStartPipeline();
        QCOMPARE(f.services.pipelineCalls(), pipelineOnce);
    }

    void launchAnalytics_data() {
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<bool>("previewRun");
        QTest::addColumn<QString>("failingPath");
        QTest::addColumn<QStringList>("events");
        // The unrelated "other" key shows that only the analytics key matters.
        const QJsonObject withKey{{"posthog_api_key", "phc_remote"}, {"other", "x"}};
        QTest::newRow("key: identify and app_opened") << withKey << false << "" << QStringList{"$identify", "app_opened"};
        QTest::newRow("no key: nothing") << QJsonObject{{"other", "x"}} << false << "" << QStringList();
        QTest::newRow("empty table: nothing") << QJsonObject() << false << "" << QStringList();
        QTest::newRow("preview run: nothing") << withKey << true << "" << QStringList();
        // With configuration down there is no analytics key, so nothing is sent.
        QTest::newRow("configuration down: nothing") << withKey << false << "/rest/v1/app_config" << QStringList();
        // Without a session there is no user to identify, but app_opened still goes out with the
        // configured key.
        QTest::newRow("no session: app_opened without identify") << withKey << false << "/auth/v1/signup" << QStringList{"app_opened"};
    }
    void launchAnalytics() {
        QFETCH(QJsonObject, config);
        QFETCH(bool, previewRun);
        QFETCH(QString, failingPath);
        QFETCH(QStringList, events);
        // A choice is stored so the pipeline starts in every row; the browser defaults to chrome.
        test::storeDefaults({"hasSelectedBrowser=true"});
        Fixture f(previewRun);
        f.setConfig(config);
        if (!failingPath.isEmpty())
            f.failPath(failingPath);
        QVERIFY(f.launch());
        QCOMPARE(f.services.pipelineCalls(), pipelineOnce); // the pipeline starts either way
        // The analytics client is set up exactly when some event is expected.
        QCOMPARE(f.analyticsClient.isSetUp(), !events.isEmpty());
        QTRY_COMPARE(f.eventNames(), events);
        for (const QJsonObject& event : f.backend.analyticsEvents()) {
            QCOMPARE(event.value("api_key").toString(), QString("phc_remote"));
            if (failingPath.isEmpty())
                QCOMPARE(event.value("distinct_id").toString(), f.backend.userIDs().value(0).toUpper());
        }
    }

    void browserChoiceMigration_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("browser");
        QTest::addColumn<std::optional<bool>>("hasSelectedBrowser");
        const std::optional<bool> absent, yes(true), no(false);
        // Onboarded users whose choice is missing or false get chrome and a choice of true; an
        // existing choice keeps safari.
        QTest::newRow("onboarded, no choice key") << QStringList{"hasCompletedOnboarding=true", "selectedBrowser=safari"} << "chrome" << yes;
        QTest::newRow("onboarded, choice false") << QStringList{"hasCompletedOnboarding=true", "hasSelectedBrowser=false", "selectedBrowser=safari"}
                                                 << "chrome" << yes;
        QTest::newRow("onboarded, choice made") << QStringList{"hasCompletedOnboarding=true", "hasSelectedBrowser=true", "selectedBrowser=safari"}
                                                << "safari" << yes;
        // Without onboarding nothing is migrated: safari stays and the choice stays unset.
        QTest::newRow("not onboarded") << QStringList{"hasCompletedOnboarding=false", "selectedBrowser=safari"} << "safari" << absent;
        QTest::newRow("fresh") << QStringList() << "" << absent;
        // A stored false choice is kept, and no browser is written.
        QTest::newRow("choice made, never onboarded") << QStringList{"hasSelectedBrowser=false"} << "" << no;
    }
    void browserChoiceMigration() {
        QFETCH(QStringList, before);
        QFETCH(QString, browser);
        QFETCH(std::optional<bool>, hasSelectedBrowser);
        test::storeDefaults(before);
        Fixture f;
        // The migration runs synchronously inside startServices, so the stored values can be
        // checked at once; launch is awaited afterwards so no backend step outlives the fixture.
        f.startup->startServices(); // the migration is done before the first backend call returns
        QCOMPARE(UserDefaults::shared().stringValue("selectedBrowser"), browser);
        QCOMPARE(UserDefaults::shared().optionalBool("hasSelectedBrowser"), hasSelectedBrowser);
        QVERIFY(f.launch());
    }
};

// GUILESS: a QCoreApplication, since no test here needs widgets.
QTEST_GUILESS_MAIN(TestAppStartup)
#include "tst_appstartup.moc"
