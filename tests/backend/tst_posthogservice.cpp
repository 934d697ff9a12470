#include "StandInBackend.h"
#include "TestClock.h"
#include "backend/AnalyticsClient.h"
#include "backend/FileSessionStorage.h"
#include "backend/PostHogService.h"
#include "backend/SupabaseService.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using namespace cadrix;

namespace {
// Declaration order matters: the clock is declared first because the backend and the client are
// both built from it.
struct Fixture {
    test::TestClock clock;
    test::StandInBackend backend{clock};
    // Both the service under test and the marker service in eventsAfterMarker send through this
    // one client. That shared client is what lets the marker's arrival stand for every earlier
    // event having arrived.
    AnalyticsClient client{clock};

    // QVERIFY in a constructor records the failure and returns from the constructor only; the test
    // body still runs against a backend that is not listening.
    Fixture() { QVERIFY(backend.listen()); }

    // With previewRun true the service ignores set-up, identify and capture. The analytics host
    // comes from the listening backend's settings.
    PostHogService service(bool previewRun = false) {
        return PostHogService(client, backend.settings().analyticsHost, previewRun);
    }

    // Sends one marker event through a live set-up and waits until it has arrived: every event
    // sent before it has arrived by then too.
    QStringList eventsAfterMarker() {
        PostHogService live = service();
        // This set-up uses its own key and is what sets up the shared client. A test may therefore
        // see a key in events only when it was sent before the marker.
        live.setup("phc_marker");
        live.capture("marker");
        const auto arrived = [&] {
            for (const QJsonObject& e : backend.analyticsEvents())
                if (e.value("event") == QLatin1String("marker"))
                    return true;
            return false;
        };
        // qWaitFor processes events while polling. On timeout the single sentinel entry makes the
        // caller's list comparison fail with a readable cause.
        if (!QTest::qWaitFor(arrived, test::kGenerousWaitMs))
            return {"(marker lost)"};
        // Names are collected in arrival order, the marker included. The expected lists in the
        // tests end with "marker".
        QStringList names;
        for (const QJsonObject& e : backend.analyticsEvents())
            names << e.value("event").toString();
        return names;
    }
};
} // namespace

class TestPostHogService : public QObject {
    Q_OBJECT
private slots:
    void nothingIsSentBeforeSetUp() {
        Fixture f;
        PostHogService analytics = f.service();
        // These calls come before any set-up, so they must be dropped rather than held back.
        // Anything held back would be sent once the marker's set-up runs and would show up next to
        // the marker.
        analytics.identify("USER");
        analytics.capture("app_opened");
        QCOMPARE(f.eventsAfterMarker(), QStringList{"marker"});
    }

    void aPreviewRunSendsNothingAtAll() {
        Fixture f;
        PostHogService preview = f.service(true);
        preview.setup("phc_key");
        preview.identify("USER");
        preview.capture("app_opened");
        // The preview service's setup never reached the shared client; only the marker's set-up
        // later does.
        QVERIFY(!f.client.isSetUp());
        QCOMPARE(f.eventsAfterMarker(), QStringList{"marker"});
    }

    void eventsCarryKeyIdTimeAndProperties() {
        Fixture f;
        PostHogService analytics = f.service();
        analytics.setup("phc_key");
        // The anonymous id exists from set-up on and is read here, before identify replaces it.
        const QString anonymous = f.client.distinctId();
        analytics.capture("notification_shown", {{"count", 3}, {"type", "insight"}});
        analytics.identify("0F8FAD5B-D9CB-469F-A165-70867728950E");
        analytics.capture("search_performed", {{"tab", "history"}});
        // QTRY_COMPARE keeps processing events until all three requests have been recorded.
        QTRY_COMPARE(f.backend.analyticsEvents().size(), 3);

        const QList<QJsonObject> events = f.backend.analyticsEvents();
        // The whole object is compared, so any extra field would fail. The timestamp comes from
        // the fixture's test clock rather than wall time, written in UTC with milliseconds.
        QCOMPARE(events[0], QJsonObject({{"api_key", "phc_key"},
                                         {"event", "notification_shown"},
                                         {"distinct_id", anonymous},
                                         {"properties", QJsonObject{{"count", 3}, {"type", "insight"}}},
                                         {"timestamp", "2026-01-15T12:00:00.000Z"}}));
        // identify goes out as its own "$identify" event under the new id. It carries the previous
        // anonymous id in its properties, which links the two.
        QCOMPARE(events[1].value("event").toString(), QString("$identify"));
        QCOMPARE(events[1].value("distinct_id").toString(), QString("0F8FAD5B-D9CB-469F-A165-70867728950E"));
        QCOMPARE(events[1].value("properties").toObject().value("$anon_distinct_id").toString(), anonymous);
        // Captures after identify use the identified id, not the anonymous one.
        QCOMPARE(events[2].value("distinct_id").toString(), QString("0F8FAD5B-D9CB-469F-A165-70867728950E"));
        // Every capture request checked here must be a JSON POST; the three events above guarantee
        // the loop is not empty.
        for (const auto& request : f.backend.requests("/i/v0/e/")) {
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        }
    }

    // Only the exact value "1" means a preview run. "true", "0", the empty value and an unset
    // variable all mean a normal run; the unset column separates "absent" from "empty".
    void previewFlagIsExactlyOne_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("unset");
        QTest::addColumn<bool>("preview");
        QTest::newRow("1") << QByteArray("1") << false << true;
        QTest::newRow("true") << QByteArray("true") << false << false;
        QTest::newRow("0") << QByteArray("0") << false << false;
        QTest::newRow("empty") << QByteArray("") << false << false;
        QTest::newRow("absent") << QByteArray() << true << false;
    }
    void previewFlagIsExactlyOne() {
        QFETCH(QByteArray, value);
        QFETCH(bool, unset);
        QFETCH(bool, preview);
        if (unset)
            qunsetenv("XCODE_RUNNING_FOR_PREVIEWS");
        else
            qputenv("XCODE_RUNNING_FOR_PREVIEWS", value);
        QCOMPARE(PostHogService::previewFlagFromEnvironment(), preview);
        // Cleared after each row so later rows and tests start without the variable.
        qunsetenv("XCODE_RUNNING_FOR_PREVIEWS");
    }

    // Expected events per row: with a key and a signed-in user, "$identify" precedes "app_opened".
    // With a key but no account, only the anonymous "app_opened" is sent. Without a key, only the
    // marker arrives.
    void startUpFollowsTheRemoteConfiguration_data() {
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("key and user") << true << true << QStringList{"$identify", "app_opened", "marker"};
        QTest::newRow("key, no session") << true << false << QStringList{"app_opened", "marker"};
        QTest::newRow("no key") << false << true << QStringList{"marker"};
    }
    void startUpFollowsTheRemoteConfiguration() {
        QFETCH(bool, withKey);
        QFETCH(bool, signedIn);
        QFETCH(QStringList, events);
        Fixture f;
        QTemporaryDir dir;
        SupabaseService backend(f.backend.settings(), std::make_unique<FileSessionStorage>(dir.filePath("s.json")), f.clock);
        if (signedIn)
            QCoro::waitFor(backend.signInAnonymously());
        else // no account to be had
            f.backend.setRouteOverride("/auth/v1/signup", [](const test::HttpRequestRecord&) {
                return std::optional<test::HttpAnswer>(test::HttpAnswer::json(QJsonObject{{"msg", "down"}}, 503));
            });
        // An unrelated row is always present, so the table is never empty. The analytics key row
        // is added only when withKey is set.
        QJsonArray rows{QJsonObject{{"key", "other"}, {"value", "x"}}};
        if (withKey)
            rows.append(QJsonObject{{"key", "posthog_api_key"}, {"value", "phc_remote"}});
        f.backend.setAppConfigRows(rows);
        // The configuration is loaded before start(), and the expected events show that start()
        // uses the posthog_api_key row it finds.
        QCoro::waitFor(backend.fetchAppConfig());

        PostHogService analytics = f.service();
        QCoro::waitFor(analytics.start(backend));
        QCOMPARE(f.eventsAfterMarker(), events);
        // The first recorded event is "$identify", and its distinct id must be the Supabase user
        // id.
        if (signedIn && withKey)
            QCOMPARE(f.backend.analyticsEvents()[0].value("distinct_id").toString(), *QCoro::waitFor(backend.currentUserID()));
        // The first event was sent before the marker, so it carries the remote key rather than the
        // marker's own key.
        if (withKey)
            QCOMPARE(f.backend.analyticsEvents()[0].value("api_key").toString(), QString("phc_remote"));
    }
};

QTEST_GUILESS_MAIN(TestPostHogService)
#include "tst_posthogservice.moc"
