#include "app/AppStartup.h"
#include "app/StartupServices.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include "StoredDefaults.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QtTest>

using namespace cadrix;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// Holds an awaited backend call until the test opens it.
class Gate : public QObject {
    Q_OBJECT
public:
    bool isOpen = true;
    void open() {
        isOpen = true;
        emit opened();
    }
    QCoro::Task<void> pass() {
        if (!isOpen)
            co_await qCoro(this, &Gate::opened);
    }
signals:
    void opened();
};

// Records every call the start-up makes, in order.
class RecordingServices : public StartupServices {
public:
    QStringList calls;
    std::optional<QString> apiKey;
    std::optional<QString> userId;
    bool preview = false;
    bool access = false;
    Gate signIn, config, user;

    void startReminders() override { calls << "startReminders"; }
    QCoro::Task<void> signInAnonymously() override {
        calls << "signInAnonymously";
        co_await signIn.pass();
    }
    QCoro::Task<void> fetchAppConfig() override {
        calls << "fetchAppConfig";
        co_await config.pass();
    }
    std::optional<QString> configValue(const QString& key) override {
        calls << "configValue " + key;
        return apiKey;
    }
    QCoro::Task<std::optional<QString>> currentUserID() override {
        calls << "currentUserID";
        co_await user.pass();
        co_return userId;
    }
    bool isRunningInPreviews() override { return preview; }
    void setupAnalytics(const QString& key) override { calls << "setupAnalytics " + key; }
    void identify(const QString& id) override { calls << "identify " + id; }
    void capture(const QString& event) override { calls << "capture " + event; }
    bool hasFullDiskAccess() override { return access; }
    QCoro::Task<void> loadOnStart() override {
        calls << "loadOnStart";
        co_return;
    }
    void startPolling() override { calls << "startPolling"; }
    void observeBrowserChanges() override { calls << "observeBrowserChanges"; }
    void startGraphScheduling() override { calls << "startGraphScheduling"; }

    QStringList pipelineCalls() const {
        static const QStringList pipeline{"loadOnStart", "startPolling", "observeBrowserChanges", "startGraphScheduling"};
        QStringList out;
        for (const QString& call : calls)
            if (pipeline.contains(call))
                out << call;
        return out;
    }
    QStringList analyticsCalls() const {
        QStringList out;
        for (const QString& call : calls)
            if (call.startsWith("setupAnalytics") || call == "currentUserID" || call.startsWith("identify") || call.startsWith("capture"))
                out << call;
        return out;
    }
};

const QStringList pipelineOnce{"loadOnStart", "startPolling", "observeBrowserChanges", "startGraphScheduling"};

void postStartPipeline() { NotificationCenter::shared().post(QString::fromLatin1(AppStartup::startHistoryPipelineNotification)); }

} // namespace

class TestAppStartup : public QObject {
    Q_OBJECT

private slots:
    void init() { UserDefaults::useTestStore(); }

    void startsOnceInOrder() {
        test::storeDefaults({"hasSelectedBrowser=true", "selectedBrowser=chrome"});
        RecordingServices services;
        services.apiKey = "phc_key";
        services.userId = "9F1C2E7A-0000-4000-8000-000000000001";
        AppStartup startup(services);
        QSignalSpy finished(&startup, &AppStartup::launchFinished);
        startup.startServices();
        startup.startServices(); // the window appears again
        QCOMPARE(finished.size(), 1);
        QCOMPARE(services.calls,
                 (QStringList{"startReminders", "signInAnonymously", "fetchAppConfig", "configValue posthog_api_key",
                              "setupAnalytics phc_key", "currentUserID", "identify 9F1C2E7A-0000-4000-8000-000000000001",
                              "capture app_opened", "loadOnStart", "startPolling", "observeBrowserChanges", "startGraphScheduling"}));
        QVERIFY(startup.servicesStarted());
        QVERIFY(startup.pipelineStarted());
    }

    // Whichever of the notification and the end of the launch task comes first starts the
    // pipeline, and nothing starts it again.
    void pipelineStartsExactlyOnce_data() {
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("selected");
        QTest::newRow("notification during sign-in, then launch ends") << "signIn" << true;
        QTest::newRow("notification during config, then launch ends") << "config" << true;
        QTest::newRow("notification during user lookup, then launch ends") << "user" << true;
        QTest::newRow("launch ends, then two notifications") << "after" << true;
        QTest::newRow("no browser yet: only the notification") << "after" << false;
        QTest::newRow("no browser yet: notification during sign-in") << "signIn" << false;
    }
    void pipelineStartsExactlyOnce() {
        QFETCH(QString, order);
        QFETCH(bool, selected);
        if (selected)
            test::storeDefaults({"hasSelectedBrowser=true", "selectedBrowser=firefox"});
        RecordingServices services;
        services.apiKey = "phc_key";
        services.signIn.isOpen = order != "signIn";
        services.config.isOpen = order != "config";
        services.user.isOpen = order != "user";
        AppStartup startup(services);
        QSignalSpy finished(&startup, &AppStartup::launchFinished);

        postStartPipeline(); // before start-up nobody listens
        QVERIFY(services.pipelineCalls().isEmpty());
        startup.startServices();
        if (order != "after") {
            QCOMPARE(finished.size(), 0); // the launch task waits at its backend call
            postStartPipeline();
            QCOMPARE(services.pipelineCalls(), pipelineOnce);
            services.signIn.open();
            services.config.open();
            services.user.open();
        }
        QTRY_COMPARE(finished.size(), 1);
        postStartPipeline();
        postStartPipeline();
        QCOMPARE(services.pipelineCalls(), pipelineOnce);
    }

    void launchPipelineCondition_data() {
        QTest::addColumn<QStringList>("defaults");
        QTest::addColumn<bool>("access");
        QTest::addColumn<bool>("starts");
        QTest::newRow("fresh install") << QStringList() << false << false;
        QTest::newRow("choice stored as false") << QStringList{"hasSelectedBrowser=false", "selectedBrowser=chrome"} << false << false;
        QTest::newRow("chrome") << QStringList{"hasSelectedBrowser=true", "selectedBrowser=chrome"} << false << true;
        QTest::newRow("browser absent reads as chrome") << QStringList{"hasSelectedBrowser=true"} << false << true;
        QTest::newRow("unknown browser reads as chrome") << QStringList{"hasSelectedBrowser=true", "selectedBrowser=mosaic"} << false << true;
        QTest::newRow("safari without access") << QStringList{"hasSelectedBrowser=true", "selectedBrowser=safari"} << false << false;
        QTest::newRow("safari with access") << QStringList{"hasSelectedBrowser=true", "selectedBrowser=safari"} << true << true;
        QTest::newRow("onboarded before the choice existed") << QStringList{"hasCompletedOnboarding=true", "selectedBrowser=safari"} << false << true;
    }
    void launchPipelineCondition() {
        QFETCH(QStringList, defaults);
        QFETCH(bool, access);
        QFETCH(bool, starts);
        test::storeDefaults(defaults);
        RecordingServices services;
        services.access = access;
        AppStartup startup(services);
        startup.startServices();
        QCOMPARE(services.pipelineCalls(), starts ? pipelineOnce : QStringList());
    }

    void launchAnalytics_data() {
        QTest::addColumn<std::optional<QString>>("apiKey");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<std::optional<QString>>("userId");
        QTest::addColumn<QStringList>("calls");
        const std::optional<QString> key("phc_key"), none, id("ABC");
        QTest::newRow("key and user") << key << false << id << QStringList{"setupAnalytics phc_key", "currentUserID", "identify ABC", "capture app_opened"};
        QTest::newRow("key, no session") << key << false << none << QStringList{"setupAnalytics phc_key", "currentUserID", "capture app_opened"};
        QTest::newRow("no key") << none << false << id << QStringList();
        QTest::newRow("preview: user lookup only") << key << true << id << QStringList{"currentUserID"};
        QTest::newRow("preview, no key") << none << true << id << QStringList();
        QTest::newRow("empty key counts as present") << std::optional<QString>("") << false << none
                                                     << QStringList{"setupAnalytics ", "currentUserID", "capture app_opened"};
    }
    void launchAnalytics() {
        QFETCH(std::optional<QString>, apiKey);
        QFETCH(bool, preview);
        QFETCH(std::optional<QString>, userId);
        QFETCH(QStringList, calls);
        RecordingServices services;
        services.apiKey = apiKey;
        services.preview = preview;
        services.userId = userId;
        AppStartup startup(services);
        startup.startServices();
        QCOMPARE(services.analyticsCalls(), calls);
    }

    void browserChoiceMigration_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("browser");
        QTest::addColumn<std::optional<bool>>("hasSelectedBrowser");
        const std::optional<bool> absent, yes(true), no(false);
        QTest::newRow("onboarded, no choice key") << QStringList{"hasCompletedOnboarding=true", "selectedBrowser=safari"} << "chrome" << yes;
        QTest::newRow("onboarded, choice false") << QStringList{"hasCompletedOnboarding=true", "hasSelectedBrowser=false", "selectedBrowser=safari"}
                                                 << "chrome" << yes;
        QTest::newRow("onboarded, choice made") << QStringList{"hasCompletedOnboarding=true", "hasSelectedBrowser=true", "selectedBrowser=safari"}
                                                << "safari" << yes;
        QTest::newRow("not onboarded") << QStringList{"hasCompletedOnboarding=false", "selectedBrowser=safari"} << "safari" << absent;
        QTest::newRow("fresh") << QStringList() << "" << absent;
        QTest::newRow("choice made, never onboarded") << QStringList{"hasSelectedBrowser=false"} << "" << no;
    }
    void browserChoiceMigration() {
        QFETCH(QStringList, before);
        QFETCH(QString, browser);
        QFETCH(std::optional<bool>, hasSelectedBrowser);
        test::storeDefaults(before);
        RecordingServices services;
        AppStartup startup(services);
        startup.startServices();
        QCOMPARE(UserDefaults::shared().stringValue("selectedBrowser"), browser);
        QCOMPARE(UserDefaults::shared().optionalBool("hasSelectedBrowser"), hasSelectedBrowser);
    }
};

QTEST_GUILESS_MAIN(TestAppStartup)
#include "tst_appstartup.moc"
