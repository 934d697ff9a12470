#include "StandInBackend.h"
#include "TestClock.h"
#include "backend/BackendClient.h"
#include "backend/BackendSession.h"
#include "backend/FileSessionStorage.h"
#include "backend/HttpCancellation.h"
#include "backend/ModelProxy.h"
#include "backend/ModelRoute.h"
#include "backend/SupabaseService.h"
#include "platform/Log.h"

#include <QCoroTimer>
#include <QFile>
#include <QJsonArray>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace cadrix;
using namespace std::chrono_literals;

namespace {
// A stand-in backend on loopback and services that share one session file.
struct Fixture {
    // Declared before the backend, which is built from it. Members are constructed in declaration
    // order.
    test::TestClock clock;
    test::StandInBackend backend{clock};
    // The session file lives here and is removed together with the fixture.
    QTemporaryDir dir;

    Fixture() { QVERIFY(backend.listen()); }

    QString sessionPath() const { return dir.filePath("session.json"); }

    std::unique_ptr<SupabaseService> service(std::optional<BackendSettings> settings = std::nullopt) {
        return std::make_unique<SupabaseService>(settings.value_or(backend.settings()),
                                                 std::make_unique<FileSessionStorage>(sessionPath()), clock);
    }
    // value(0) gives an empty string when no user exists yet. The id is upper-cased because the
    // service's log lines and currentUserID report it that way.
    QString onlyUserID() const { return backend.userIDs().value(0).toUpper(); }
};

int fileMode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// QCoro::waitFor runs the event loop until the task ends. The non-template overload below takes
// Task<void>, which has no value to return.
template <typename T>
T await(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}
void await(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

// A session store that answers its first read only when released (a slow keyring), then keeps the
// session in memory.
class HeldStorage final : public SessionStorage {
public:
    bool released = false;
    // Polls every 5 ms until released, keeping the event loop running so other coroutines can
    // proceed meanwhile. After release, loads answer at once.
    QCoro::Task<Loaded> load() override {
        while (!released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return m_data.isEmpty() ? Loaded{Status::notFound, {}} : Loaded{Status::found, m_data};
    }
    // Saves and removals never wait, so only the first read is held.
    QCoro::Task<bool> save(QByteArray data) override {
        m_data = data;
        co_return true;
    }
    QCoro::Task<bool> remove() override {
        m_data.clear();
        co_return true;
    }

private:
    QByteArray m_data;
};

// Keeps the end of `task` in `out`.
QCoro::Task<void> keep(QCoro::Task<SessionResult> task, std::shared_ptr<std::optional<SessionResult>> out) {
    *out = co_await std::move(task);
}

// Builds app_config rows in the given order; the order matters because a later duplicate key
// overrides an earlier one.
QJsonArray rows(std::initializer_list<std::pair<QJsonValue, QJsonValue>> pairs) {
    QJsonArray out;
    for (const auto& [key, value] : pairs)
        out.append(QJsonObject{{"key", key}, {"value", value}});
    return out;
}
} // namespace

class TestSupabaseService : public QObject {
    Q_OBJECT
private slots:
    void firstRunCreatesAUserAndTheNextRunFindsIt() {
        Fixture f;
        LogCapture log;
        // The first service finds no session file, so it signs up and writes the file.
        await(f.service()->signInAnonymously());
        QCOMPARE(f.backend.userIDs().size(), 1);
        QCOMPARE(log.lines(), QStringList{"[Supabase] New anonymous user created: " + f.onlyUserID()});

        const auto signUps = f.backend.requests("/auth/v1/signup");
        QCOMPARE(signUps.size(), 1);
        QCOMPARE(signUps[0].method, QByteArray("POST"));
        QCOMPARE(signUps[0].header("apikey"), test::StandInBackend::kPublishableKey.toUtf8());
        QCOMPARE(signUps[0].header("content-type"), QByteArray("application/json"));
        // The sign-up body is an object with an empty "data" object and no other field.
        QCOMPARE(signUps[0].json(), QJsonObject({{"data", QJsonObject()}}));
        // The new session file is readable by the user only.
        QCOMPARE(fileMode(f.sessionPath()), 0600);

        log.clear();
        // A new service over the same file stands for the next run. It must find the stored user
        // and create no second one.
        auto second = f.service();
        await(second->signInAnonymously());
        QCOMPARE(log.lines(), QStringList{"[Supabase] Existing user found: " + f.onlyUserID()});
        QCOMPARE(f.backend.userIDs().size(), 1);
        QCOMPARE(await(second->currentUserID()), std::optional<QString>(f.onlyUserID()));
        // Nothing secret was printed.
        const QString token = *await(second->accessToken());
        QVERIFY(!token.isEmpty());
        QVERIFY(!log.contains(token));
    }

    void anExpiringSessionIsRefreshedOnceForAllCallers() {
        Fixture f;
        auto service = f.service();
        await(service->signInAnonymously());
        const QString first = *await(service->accessToken());
        QVERIFY(f.backend.requests("/auth/v1/token").isEmpty());

        // The session lasts 3600 s from sign-in. After 3541 s, 59 s remain, which is inside the
        // one-minute window that triggers a refresh.
        f.clock.advance(3600s - 59s); // inside the last minute
        // All three reads start before any is awaited, so each finds the same refresh in flight.
        auto a = service->accessToken();
        auto b = service->accessToken();
        auto c = service->currentUserID();
        const QString tokenA = *await(std::move(a));
        const QString tokenB = *await(std::move(b));
        QCOMPARE(await(std::move(c)), std::optional<QString>(f.onlyUserID()));
        // The three readers cause exactly one refresh request, sent with grant_type refresh_token.
        QCOMPARE(f.backend.requests("/auth/v1/token").size(), 1);
        QCOMPARE(f.backend.requests("/auth/v1/token")[0].query.queryItemValue("grant_type"), QString("refresh_token"));
        QVERIFY(tokenA != first);
        QCOMPARE(tokenB, tokenA);

        // The rotated session was stored at once: another instance uses it without refreshing.
        auto other = f.service();
        QCOMPARE(await(other->accessToken()), std::optional<QString>(tokenA));
        QCOMPARE(f.backend.requests("/auth/v1/token").size(), 1);
    }

    void aRejectedRefreshCreatesANewAnonymousUser() {
        Fixture f;
        await(f.service()->signInAnonymously());
        const QString firstUser = f.onlyUserID();
        // Revoking first and then passing the 3600 s lifetime forces the next run to refresh, and
        // the backend refuses that refresh.
        f.backend.revokeRefreshTokens();
        f.clock.advance(2h);

        LogCapture log;
        auto next = f.service();
        await(next->signInAnonymously());
        QCOMPARE(f.backend.userIDs().size(), 2);
        // userIDs lists accounts in creation order, so index 1 is the replacement.
        const QString secondUser = f.backend.userIDs()[1].toUpper();
        QVERIFY(secondUser != firstUser);
        QCOMPARE(log.lines(), QStringList{"[Supabase] New anonymous user created: " + secondUser});
        // A further service over the same file sees the second user, which shows the new session
        // was stored.
        QCOMPARE(await(f.service()->currentUserID()), std::optional<QString>(secondUser));
    }

    // Only a refresh token the backend says is gone gives the stored account up for a new one. Any
    // other failure of the start-up refresh keeps it (its nickname and flags with it); the next
    // token read at least 30 seconds later tries again, and none before.
    void aFailedRefreshKeepsTheAccountUnlessTheTokenIsGone_data() {
        // A row is replaced only when a 400 or 401 answer names a refresh token or session that is
        // gone. A key refusal, another reason, other statuses, a dropped connection, or a
        // malformed 200 all keep the account.
        QTest::addColumn<int>("status"); // 0: the connection drops without an answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("replaced");
        const QByteArray notFound = R"({"code":400,"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token: Refresh Token Not Found"})";
        QTest::newRow("400 token not found") << 400 << notFound << true;
        QTest::newRow("400 token already used") << 400 << QByteArray(R"({"code":400,"error_code":"refresh_token_already_used","msg":"Invalid Refresh Token: Already Used"})") << true;
        QTest::newRow("400 session gone") << 400 << QByteArray(R"({"code":400,"error_code":"session_not_found","msg":"Session not found"})") << true;
        QTest::newRow("400 older server") << 400 << QByteArray(R"({"error":"invalid_grant","error_description":"Invalid Refresh Token: Refresh Token Not Found"})") << true;
        QTest::newRow("401 saying the token is gone") << 401 << notFound << true;
        QTest::newRow("401 key refused") << 401 << QByteArray(R"({"message":"Invalid API key"})") << false;
        QTest::newRow("400 other") << 400 << QByteArray(R"({"code":400,"error_code":"validation_failed","msg":"Could not read the body"})") << false;
        QTest::newRow("400 invalid_grant, another reason") << 400 << QByteArray(R"({"error":"invalid_grant","error_description":"Email not confirmed"})") << false;
        QTest::newRow("403") << 403 << QByteArray(R"({"msg":"Forbidden"})") << false;
        QTest::newRow("429") << 429 << QByteArray(R"({"msg":"Too many requests"})") << false;
        QTest::newRow("500") << 500 << QByteArray(R"({"msg":"Database error"})") << false;
        QTest::newRow("503 html") << 503 << QByteArray("<html>busy</html>") << false;
        QTest::newRow("no answer") << 0 << QByteArray() << false;
        QTest::newRow("200 not json") << 200 << QByteArray("<html>") << false;
        QTest::newRow("200 without tokens") << 200 << QByteArray(R"({"user":{}})") << false;
        // 70 KiB of padding follows JSON that names a gone token. A body this size is not taken as
        // that refusal, so the account is kept.
        QTest::newRow("400 huge body naming the code") << 400 << (notFound + QByteArray(70 * 1024, ' ')) << false;
    }
    void aFailedRefreshKeepsTheAccountUnlessTheTokenIsGone() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, replaced);
        Fixture f;
        await(f.service()->signInAnonymously());
        const QString firstUser = f.onlyUserID();
        // The stored bytes are read before the failed refresh, so the file can be shown unchanged
        // afterwards.
        QFile stored(f.sessionPath());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray storedBefore = stored.readAll();
        stored.close();
        // Two hours puts the stored session past its 3600 s lifetime, so the next service must
        // refresh it at start-up.
        f.clock.advance(2h);
        f.backend.setRouteOverride("/auth/v1/token", [=](const test::HttpRequestRecord&) {
            test::HttpAnswer a;
            a.status = status;
            a.body = body;
            // Status 0 in the table means the connection drops with no answer at all.
            a.dropConnection = status == 0;
            return a;
        });

        LogCapture log;
        auto service = f.service();
        await(service->signInAnonymously());
        // A replacement logs only the new user's line, and currentUserID follows the new account.
        if (replaced) {
            QCOMPARE(f.backend.userIDs().size(), 2);
            const QString secondUser = f.backend.userIDs()[1].toUpper();
            QCOMPARE(log.lines(), QStringList{"[Supabase] New anonymous user created: " + secondUser});
            QCOMPARE(await(service->currentUserID()), std::optional<QString>(secondUser));
            return;
        }
        QCOMPARE(f.backend.userIDs().size(), 1);
        // When the account is kept, the log has the found user first and the failed refresh
        // second, in that order.
        QCOMPARE(log.lines().size(), 2);
        QCOMPARE(log.lines()[0], "[Supabase] Existing user found: " + firstUser);
        QVERIFY2(log.lines()[1].startsWith("[Supabase] Failed to refresh session: "), qPrintable(log.lines()[1]));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), storedBefore);
        stored.close();
        // Any HTTP answer counts as connected. Only the dropped connection of status 0 leaves the
        // service offline.
        QVERIFY(service->isConnected() == (status != 0));

        // The server is well again: reads within 30 seconds of the failed refresh do not try again.
        f.backend.setRouteOverride("/auth/v1/token", nullptr);
        const qsizetype refreshes = f.backend.requests("/auth/v1/token").size();
        // Only 29 s after the failed refresh, a read returns no token and sends no request.
        f.clock.advance(29s);
        QCOMPARE(await(service->accessToken()), std::nullopt);
        QCOMPARE(f.backend.requests("/auth/v1/token").size(), refreshes);
        // One more second reaches 30 s, so the next read refreshes once and succeeds.
        f.clock.advance(1s);
        QVERIFY(await(service->accessToken()).has_value());
        QCOMPARE(f.backend.requests("/auth/v1/token").size(), refreshes + 1);
        // The refresh kept the first account, and no second user was created.
        QCOMPARE(await(service->currentUserID()), std::optional<QString>(firstUser));
        QCOMPARE(f.backend.userIDs().size(), 1);
    }

    // A session's lifetime counts from when its answer arrived on this machine's clock: a server
    // whose clock is two hours behind (its `expires_at` already past here) does not make every
    // token read refresh the session.
    void aServerClockBehindDoesNotRefreshAtEveryRead() {
        Fixture f;
        // The server's clock runs two hours behind the local one, so every expires_at it sends is
        // already past by local time.
        test::TestClock serverClock(f.clock.now().addSecs(-2 * 3600));
        test::StandInBackend skewed(serverClock);
        QVERIFY(skewed.listen());
        auto service = std::make_unique<SupabaseService>(skewed.settings(),
                                                         std::make_unique<FileSessionStorage>(f.sessionPath()), f.clock);
        await(service->signInAnonymously());
        // Eight reads 6 s apart span 48 s. None of them may refresh, which shows the lifetime is
        // counted from arrival on the local clock.
        for (int read = 0; read < 8; ++read) {
            QVERIFY(await(service->accessToken()).has_value());
            f.clock.advance(6s);
            serverClock.advance(6s);
        }
        QCOMPARE(skewed.requests("/auth/v1/token").size(), 0);
        // The next run reads the stored session with the same local expiry.
        auto next = std::make_unique<SupabaseService>(skewed.settings(), std::make_unique<FileSessionStorage>(f.sessionPath()), f.clock);
        QVERIFY(await(next->accessToken()).has_value());
        QCOMPARE(skewed.requests("/auth/v1/token").size(), 0);
        // Near the end of its hour, the session is refreshed once.
        f.clock.advance(3600s - 48s - 59s);
        serverClock.advance(3600s - 48s - 59s);
        QVERIFY(await(next->accessToken()).has_value());
        QVERIFY(await(next->accessToken()).has_value());
        QCOMPARE(skewed.requests("/auth/v1/token").size(), 1);
    }

    void signInFailuresEndInOneLineAndNoSession_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("description");
        // A status error quotes the answer's msg field after the status.
        QTest::newRow("server error") << 500 << QByteArray(R"({"msg":"Database error"})")
                                      << "The backend answered with status 500: Database error";
        QTest::newRow("not json") << 200 << QByteArray("<html>") << "The backend's answer is not JSON";
        // Each of these rows lacks one field a session needs, and each is refused with the same
        // description.
        QTest::newRow("no refresh token") << 200 << QByteArray(R"({"access_token":"a","expires_in":3600,"user":{"id":"7b4e6c54-1f0d-4a53-9d6e-1a2b3c4d5e6f"}})")
                                          << "The backend's session is incomplete";
        QTest::newRow("no user id") << 200 << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_in":3600,"user":{}})")
                                    << "The backend's session is incomplete";
        QTest::newRow("no expiry") << 200 << QByteArray(R"({"access_token":"a","refresh_token":"r","user":{"id":"7b4e6c54-1f0d-4a53-9d6e-1a2b3c4d5e6f"}})")
                                   << "The backend's session is incomplete";
        // A token that would write lines of its own into every later request's head.
        QTest::newRow("line break in the token")
            << 200 << QByteArray(R"({"access_token":"a\r\nX-Injected: 1","refresh_token":"r","expires_in":3600,"user":{"id":"7b4e6c54-1f0d-4a53-9d6e-1a2b3c4d5e6f"}})")
            << "The backend's session is incomplete";
    }
    void signInFailuresEndInOneLineAndNoSession() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, description);
        Fixture f;
        f.backend.setRouteOverride("/auth/v1/signup", [=](const test::HttpRequestRecord&) {
            test::HttpAnswer a;
            a.status = status;
            a.body = body;
            return a;
        });
        auto service = f.service();
        LogCapture log;
        await(service->signInAnonymously());
        // The failed sign-in gives exactly one line and leaves no token, no user id, no admin flag
        // and no session file.
        QCOMPARE(log.lines(), QStringList{"[Supabase] Auth error: " + description});
        QCOMPARE(await(service->accessToken()), std::nullopt);
        QCOMPARE(await(service->currentUserID()), std::nullopt);
        QCOMPARE(await(service->isRootAdmin()), false);
        QVERIFY(!QFile::exists(f.sessionPath()));
    }

    void anUnreachableOrMissingBackendLeavesTheServiceOffline_data() {
        QTest::addColumn<bool>("configured");
        QTest::newRow("refused") << true;
        QTest::newRow("not configured") << false;
    }
    void anUnreachableOrMissingBackendLeavesTheServiceOffline() {
        QFETCH(bool, configured);
        Fixture f;
        // The configured row points at a loopback URL that refuses connections. The other row has
        // no backend at all.
        const BackendSettings settings = configured ? BackendSettings::fromTexts(
                                                          test::LoopbackHttpServer::refusedURL().toString(), "key", {})
                                                    : BackendSettings();
        auto service = f.service(settings);
        LogCapture log;
        await(service->signInAnonymously());
        await(service->fetchAppConfig());
        QCOMPARE(await(service->fetchUserMeta()), std::nullopt);
        await(service->updateUsername("ann"));
        QCOMPARE(await(service->accessToken()), std::nullopt);
        QCOMPARE(await(service->isRootAdmin()), false);
        const QStringList lines = log.lines();
        // Exactly four lines, one each from sign-in, fetchAppConfig, fetchUserMeta and
        // updateUsername, in that order; fetchUserMeta's failure is reported as a failed refresh.
        // The later accessToken and isRootAdmin calls add nothing.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith("[Supabase] Auth error: "));
        QVERIFY(lines[1].startsWith("[Supabase] Failed to fetch app_config: "));
        QVERIFY(lines[2].startsWith("[Supabase] Failed to refresh session: "));
        QVERIFY(lines[3].startsWith("[Supabase] Failed to update username: "));
        if (!configured)
            QCOMPARE(lines[0], QString("[Supabase] Auth error: No backend is configured"));
        QVERIFY(!QFile::exists(f.sessionPath()));
    }

    // Tokens and page lists never travel in the clear: https, or plain http to this machine only.
    // Anything else is refused with one line per URL, and the service runs offline.
    void backendURLsMustUseHttpsOrLoopback_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://project.example.co" << true;
        QTest::newRow("https, trailing slash") << "https://project.example.co/" << true;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:54321" << true;
        QTest::newRow("http to 127.0.0.2") << "http://127.0.0.2" << true;
        QTest::newRow("http to localhost") << "http://localhost:8080" << true;
        QTest::newRow("http to ::1") << "http://[::1]:8080" << true;
        QTest::newRow("http to a remote host") << "http://project.example.co" << false;
        QTest::newRow("http to a private address") << "http://10.0.0.1" << false;
        QTest::newRow("loopback-looking host name") << "http://127.0.0.1.example.co" << false;
        QTest::newRow("localhost subdomain") << "http://localhost.example.co" << false;
        QTest::newRow("another scheme") << "ftp://project.example.co" << false;
        QTest::newRow("no scheme") << "project.example.co" << false;
    }
    void backendURLsMustUseHttpsOrLoopback() {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        LogCapture log;
        // The same URL is given as the analytics host, so a refused URL also produces the
        // analytics refusal line.
        const BackendSettings settings = BackendSettings::fromTexts(url, "key", url);
        QCOMPARE(settings.isConfigured(), accepted);
        QCOMPARE(settings.analyticsHost.isEmpty(), !accepted);
        if (accepted) {
            QVERIFY(log.lines().isEmpty());
            // One trailing slash is dropped before the path is joined, so the result never has a
            // double slash.
            QCOMPARE(settings.url("/auth/v1/signup").toString(), url.chopped(url.endsWith('/') ? 1 : 0) + "/auth/v1/signup");
            return;
        }
        QCOMPARE(log.lines(), QStringList({"[Supabase] Refused the backend URL: it must use https (plain http only on loopback); running offline",
                                           "[PostHog] Refused the analytics host: it must use https (plain http only on loopback); analytics stay off"}));
        log.clear();
        // The fixture is built after the log is cleared. A refused URL then reads as no usable URL
        // at sign-in, even though a key is set.
        Fixture f;
        await(f.service(settings)->signInAnonymously());
        QCOMPARE(log.lines(), QStringList{"[Supabase] Auth error: The backend key is set but no usable backend URL is (CADRIX_BACKEND_URL)"});
    }

    // A half-configured backend says which half is missing; nothing goes out.
    void aMissingSettingIsNamed_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("line");
        QTest::newRow("URL without key") << "http://127.0.0.1:9" << ""
                                         << "[Supabase] Auth error: The backend URL is set but its publishable key is not "
                                            "(CADRIX_BACKEND_KEY): no account can sign in, and model requests are not sent";
        QTest::newRow("key without URL") << "" << "key"
                                         << "[Supabase] Auth error: The backend key is set but no usable backend URL is (CADRIX_BACKEND_URL)";
        QTest::newRow("neither") << "" << "" << "[Supabase] Auth error: No backend is configured";
    }
    void aMissingSettingIsNamed() {
        QFETCH(QString, url);
        QFETCH(QString, key);
        QFETCH(QString, line);
        Fixture f;
        auto service = f.service(BackendSettings::fromTexts(url, key, {}));
        LogCapture log;
        await(service->signInAnonymously());
        QCOMPARE(log.lines(), QStringList{line});
        ModelProxyRequest request;
        // The model endpoint is built from the service's settings. The outcome below must fail
        // without sending anything.
        request.endpoint = modelProxyEndpoint(ModelRoute::kGrokProxyPath, *service);
        request.model = "m";
        request.temperature = 0.1;
        const ModelProxyOutcome outcome = await(sendModelProxyRequest(request, *service));
        QVERIFY(!outcome.isSuccess());
        QVERIFY(f.backend.requests().isEmpty());
    }

    // An expiry no date can hold is refused with the session, rather than read as long past (which
    // would refresh the session before every request).
    void sessionExpiriesMustBeDates_data() {
        // Expiries beyond any representable date are refused along with the whole session. The
        // accepted rows are a relative hour and an absolute time.
        QTest::addColumn<QJsonObject>("expiry");
        QTest::addColumn<bool>("ok");
        QTest::newRow("an hour") << QJsonObject{{"expires_in", 3600}} << true;
        QTest::newRow("at a time") << QJsonObject{{"expires_at", 1800000000}} << true;
        QTest::newRow("expires_in 1e300") << QJsonObject{{"expires_in", 1e300}} << false;
        QTest::newRow("expires_in 9e18") << QJsonObject{{"expires_in", 9e18}} << false;
        QTest::newRow("expires_at 1e19") << QJsonObject{{"expires_at", 1e19}} << false;
        QTest::newRow("expires_at 9e18") << QJsonObject{{"expires_at", 9e18}} << false;
    }
    void sessionExpiriesMustBeDates() {
        QFETCH(QJsonObject, expiry);
        QFETCH(bool, ok);
        QJsonObject session{{"access_token", "a"}, {"refresh_token", "r"},
                            {"user", QJsonObject{{"id", "0f8fad5b-d9cb-469f-a165-70867728950e"}}}};
        for (auto it = expiry.begin(); it != expiry.end(); ++it)
            session.insert(it.key(), it.value());
        // A fixed moment is passed in directly, since fromJson is called here without any service
        // or clock.
        const QDateTime now(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);
        const std::optional<BackendSession> decoded = BackendSession::fromJson(session, now, BackendSession::Source::answer);
        QCOMPARE(decoded.has_value(), ok);
        if (ok)
            QVERIFY(!decoded->expiresWithin(60, now));
    }

    void appConfigLoadsRowsInOrder() {
        Fixture f;
        auto service = f.service();
        await(service->signInAnonymously());
        const QString token = *await(service->accessToken());
        // Two rows share the key "flag", and the later one wins, so its value reads "2". The log
        // counts all three rows, including the duplicate.
        f.backend.setAppConfigRows(rows({{"posthog_api_key", "phc_1"}, {"flag", "1"}, {"flag", "2"}}));
        LogCapture log;
        await(service->fetchAppConfig());
        QCOMPARE(log.lines(), QStringList{"[Supabase] Loaded 3 config entries"});
        QCOMPARE(service->configValue("flag"), std::optional<QString>("2"));
        QCOMPARE(service->configValue("posthog_api_key"), std::optional<QString>("phc_1"));
        QCOMPARE(service->configValue("missing"), std::nullopt);

        const auto selects = f.backend.requests("/rest/v1/app_config");
        QCOMPARE(selects.size(), 1);
        QCOMPARE(selects[0].method, QByteArray("GET"));
        QCOMPARE(selects[0].query.queryItemValue("select"), QString("key,value"));
        QCOMPARE(selects[0].header("apikey"), test::StandInBackend::kPublishableKey.toUtf8());
        // With a session held, the request is authorised with the session's access token.
        QCOMPARE(selects[0].header("authorization"), "Bearer " + token.toUtf8());

        // A later load keeps keys the reply lacks; an empty table changes nothing.
        log.clear();
        // A later load merges into the cache instead of replacing it, so an empty table changes no
        // value.
        f.backend.setAppConfigRows({});
        await(service->fetchAppConfig());
        QCOMPARE(log.lines(), QStringList{"[Supabase] Loaded 0 config entries"});
        QCOMPARE(service->configValue("flag"), std::optional<QString>("2"));
    }

    // Without any sign-in, app_config is still read, authorised with the publishable key as the
    // bearer.
    void appConfigWithoutSessionUsesThePublishableKey() {
        Fixture f;
        auto service = f.service();
        f.backend.setAppConfigRows(rows({{"a", "b"}}));
        await(service->fetchAppConfig());
        QCOMPARE(service->configValue("a"), std::optional<QString>("b"));
        QCOMPARE(f.backend.requests("/rest/v1/app_config")[0].header("authorization"),
                 "Bearer " + test::StandInBackend::kPublishableKey.toUtf8());
    }

    void badAppConfigRepliesLeaveTheCacheAsItWas_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The first row is valid and would overwrite "kept" if applied. Since "a" stays "kept",
        // one bad row rejects the whole reply.
        QTest::newRow("number value") << 200 << QByteArray(R"([{"key":"a","value":"x"},{"key":"b","value":1}])");
        QTest::newRow("missing key") << 200 << QByteArray(R"([{"value":"x"}])");
        QTest::newRow("null value") << 200 << QByteArray(R"([{"key":"a","value":null}])");
        QTest::newRow("object") << 200 << QByteArray(R"({"key":"a","value":"x"})");
        QTest::newRow("not json") << 200 << QByteArray("oops");
        QTest::newRow("status") << 503 << QByteArray(R"({"message":"down"})");
    }
    void badAppConfigRepliesLeaveTheCacheAsItWas() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        Fixture f;
        auto service = f.service();
        f.backend.setAppConfigRows(rows({{"a", "kept"}}));
        await(service->fetchAppConfig());
        f.backend.setRouteOverride("/rest/v1/app_config", [=](const test::HttpRequestRecord&) {
            test::HttpAnswer a;
            a.status = status;
            a.body = body;
            return a;
        });
        LogCapture log;
        await(service->fetchAppConfig());
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines()[0].startsWith("[Supabase] Failed to fetch app_config: "), qPrintable(log.lines()[0]));
        QCOMPARE(service->configValue("a"), std::optional<QString>("kept"));
        // "b" must not appear either, even though only the second row of its reply was bad.
        QCOMPARE(service->configValue("b"), std::nullopt);
    }

    void rootAdminCountsOnlyTheJsonBooleanTrue_data() {
        QTest::addColumn<QJsonValue>("flag");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("text true") << QJsonValue("true") << false;
        QTest::newRow("number 1") << QJsonValue(1) << false;
        QTest::newRow("false") << QJsonValue(false) << false;
        // Undefined stands for a user without the flag; the test then sets no metadata at all.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void rootAdminCountsOnlyTheJsonBooleanTrue() {
        QFETCH(QJsonValue, flag);
        QFETCH(bool, expected);
        Fixture f;
        auto service = f.service();
        await(service->signInAnonymously());
        // A freshly signed-up user is not an admin.
        QCOMPARE(await(service->isRootAdmin()), false);
        if (!flag.isUndefined())
            f.backend.setAppMetadata(f.backend.userIDs()[0], "is_root_admin", flag);

        // The stored session still carries the old metadata until a refresh fetches it.
        QCOMPARE(await(service->isRootAdmin()), false);
        // fetchUserMeta refreshes the session, which carries the new metadata. From then on
        // isRootAdmin answers from it.
        const std::optional<UserMeta> meta = await(service->fetchUserMeta());
        QVERIFY(meta.has_value());
        QCOMPARE(meta->isRootAdmin, expected);
        QCOMPARE(await(service->isRootAdmin()), expected);
        // Exactly one token request: the refresh that fetchUserMeta made.
        QCOMPARE(f.backend.requests("/auth/v1/token").size(), 1);
    }

    void updateUsernameWritesTheUserData_data() {
        QTest::addColumn<QString>("name");
        // The quotes check the name's JSON escaping. The empty name checks that an empty value is
        // still sent, not skipped.
        QTest::newRow("nickname") << "Ann \"the\" Reader";
        QTest::newRow("empty") << "";
    }
    void updateUsernameWritesTheUserData() {
        QFETCH(QString, name);
        Fixture f;
        auto service = f.service();
        await(service->signInAnonymously());
        const QString token = *await(service->accessToken());
        LogCapture log;
        await(service->updateUsername(name));
        QVERIFY(log.lines().isEmpty());
        const auto updates = f.backend.requests("/auth/v1/user");
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates[0].method, QByteArray("PUT"));
        QCOMPARE(updates[0].header("authorization"), "Bearer " + token.toUtf8());
        // The name travels inside "data" as "username", and nothing else is in the body.
        QCOMPARE(updates[0].json(), QJsonObject({{"data", QJsonObject{{"username", name}}}}));
        const QJsonValue stored = f.backend.user(f.backend.userIDs()[0]).value("user_metadata").toObject().value("username");
        QCOMPARE(stored, QJsonValue(name));
    }

    void aRefusedUsernameUpdateIsLogged() {
        Fixture f;
        auto service = f.service();
        await(service->signInAnonymously());
        f.backend.setRouteOverride("/auth/v1/user", [](const test::HttpRequestRecord&) {
            return test::HttpAnswer::json(QJsonObject{{"msg", "User not allowed"}}, 403);
        });
        LogCapture log;
        await(service->updateUsername("ann"));
        // The logged reason is the answer's msg field after the status.
        QCOMPARE(log.lines(),
                 QStringList{"[Supabase] Failed to update username: The backend answered with status 403: User not allowed"});
    }

    // Valid JSON that is no session of ours is kept aside with one line, exactly as damaged bytes
    // are, before a new user signs in.
    void aStoredFileThatIsNoSessionIsKeptAside_data() {
        // Each row is valid JSON that is not a usable session. The last row holds a token of 2 Mi
        // characters.
        QTest::addColumn<QByteArray>("stored");
        const QJsonObject user{{"id", "0f8fad5b-d9cb-469f-a165-70867728950e"}};
        const auto compact = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
        QTest::newRow("another object") << QByteArray(R"({"hello":1})");
        QTest::newRow("tokens missing") << QByteArray(R"({"access_token":"a"})");
        QTest::newRow("numeric token") << compact({{"access_token", 12}, {"refresh_token", "r"}, {"expires_in", 3600}, {"user", user}});
        QTest::newRow("endless expiry") << compact({{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 1e300}, {"user", user}});
        QTest::newRow("huge token") << compact({{"access_token", QString(2 * 1024 * 1024, 'a')}, {"refresh_token", "r"},
                                                {"expires_in", 3600}, {"user", user}});
    }
    void aStoredFileThatIsNoSessionIsKeptAside() {
        QFETCH(QByteArray, stored);
        Fixture f;
        QFile file(f.sessionPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written directly, bypassing the storage, as a file left by something other than this
        // service.
        file.write(stored);
        file.close();
        LogCapture log;
        await(f.service()->signInAnonymously());
        // The set-aside line comes before the sign-up line: the file is moved away before the new
        // user's session is written.
        QCOMPARE(log.lines(), QStringList({"[store] session.json could not be decoded; kept it as session.json.corrupt",
                                           "[Supabase] New anonymous user created: " + f.onlyUserID()}));
        QFile kept(f.sessionPath() + ".corrupt");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), stored);
    }

    // A named pipe in the session's place is not waited on: it reads as no session, with one line.
    void aNamedPipeInPlaceOfTheSessionIsNotRead() {
        Fixture f;
        // Reading a FIFO would block until a writer appears, so the storage must not open it for
        // reading.
        QCOMPARE(::mkfifo(QFile::encodeName(f.sessionPath()).constData(), 0600), 0);
        LogCapture log;
        await(f.service()->signInAnonymously());
        QCOMPARE(log.lines(), QStringList({"[Supabase] session.json is not a regular file; read as missing",
                                           "[Supabase] New anonymous user created: " + f.onlyUserID()}));
        // The new session was written as a regular file in the FIFO's place.
        QVERIFY(QFileInfo(f.sessionPath()).isFile());
    }

    // After the backend refused the refresh token, the next request signs in anew, as a first start
    // does, and goes out with the new account's token.
    void aRefusedRefreshIsFollowedByANewSignIn() {
        Fixture f;
        auto service = f.service();
        await(service->signInAnonymously());
        f.backend.revokeRefreshTokens();
        // Forcing a refresh meets the revoked token, and no new user is created at this point.
        QCOMPARE(await(service->fetchUserMeta()), std::nullopt); // the refusal
        QCOMPARE(f.backend.userIDs().size(), 1);

        // Not within 30 seconds of the last sign-up, though.
        f.clock.advance(30s);
        LogCapture log;
        const std::optional<QString> token = await(service->accessToken());
        QCOMPARE(f.backend.userIDs().size(), 2);
        const QString secondUser = f.backend.userIDs()[1].toUpper();
        QCOMPARE(log.lines(), QStringList({"[Supabase] New anonymous user created: " + secondUser,
                                           "[Supabase] Loaded 0 config entries"}));
        QVERIFY(token && !token->isEmpty());
        QCOMPARE(await(service->currentUserID()), std::optional<QString>(secondUser));

        // The refusal found while refreshing an expired token heals within the same request.
        f.backend.revokeRefreshTokens();
        f.clock.advance(2h);
        QVERIFY(await(service->accessToken()).has_value());
        QCOMPARE(f.backend.userIDs().size(), 3);
    }

    // A start without the backend (the network came up after login) loads no configuration; the
    // sign-in that later makes the account loads it, so the session has it from then on.
    void theSignInThatHealsAnOutageLoadsTheConfiguration() {
        Fixture f;
        f.backend.setAppConfigRows(rows({{"posthog_api_key", "phc_later"}}));
        // Both overrides read this flag by reference at request time. While it is set they answer
        // 503; afterwards they return nullopt and the routes answer normally.
        bool down = true;
        for (const QString path : {"/auth/v1/signup", "/rest/v1/app_config"})
            f.backend.setRouteOverride(path, [&down](const test::HttpRequestRecord&) {
                return down ? std::optional(test::HttpAnswer::json(QJsonObject{{"message", "unavailable"}}, 503))
                            : std::nullopt;
            });
        auto service = f.service();
        await(service->signInAnonymously());
        await(service->fetchAppConfig());
        QCOMPARE(service->configValue("posthog_api_key"), std::nullopt);

        down = false;
        // After the 30 s gap, the token read signs up and loads app_config a second time, and that
        // load brings the key.
        f.clock.advance(30s);
        QVERIFY(await(service->accessToken()).has_value());
        QCOMPARE(f.backend.requests("/rest/v1/app_config").size(), 2);
        QCOMPARE(service->configValue("posthog_api_key"), std::optional<QString>("phc_later"));
    }

    // The status row's state: connected while a session is held and the last exchange got an
    // answer, whatever its status; an exchange the application cancelled itself does not count.
    void connectionStateFollowsTheExchangesAndTheSession() {
        Fixture f;
        auto service = f.service();
        // Four changes are expected: on at sign-in, off at the dropped connection, on at the
        // successful answer, and off when the session is lost.
        QSignalSpy changes(service.get(), &SupabaseService::isConnectedChanged);
        QVERIFY(!service->isConnected());
        await(service->signInAnonymously());
        QVERIFY(service->isConnected());

        ModelProxyRequest request;
        request.endpoint = modelProxyEndpoint(ModelRoute::kGrokProxyPath, *service);
        request.model = "m";
        request.temperature = 0.1;
        const auto send = [&] { return await(sendModelProxyRequest(request, *service)); };
        enum Answer { ok, status500, dropped, late };
        Answer next = status500;
        f.backend.setProxyHandler([&next](const QJsonObject&, const test::HttpRequestRecord&) {
            // The handler reads `next` when each request arrives, so the lambdas below only need
            // to set it before sending.
            test::HttpAnswer a = test::HttpAnswer::json(test::StandInBackend::chatCompletion("[]"), next == status500 ? 500 : 200);
            a.dropConnection = next == dropped;
            // The 2 s delay guarantees that the 50 ms cancellation always comes first.
            if (next == late)
                a.delay = 2s;
            return std::optional<test::HttpAnswer>(a);
        });
        // An error status is an answer: the backend is there.
        QCOMPARE(send().kind, ModelProxyOutcome::Kind::badStatus);
        QVERIFY(service->isConnected());

        // A request its sender cancelled (typing past a search) says nothing about the backend.
        const auto sendCancelled = [&] {
            next = late;
            auto cancellation = std::make_shared<HttpCancellation>();
            request.cancellation = cancellation;
            // The cancel fires from the event loop while send() waits inside QCoro::waitFor.
            QTimer::singleShot(50ms, cancellation.get(), &HttpCancellation::cancel);
            const ModelProxyOutcome outcome = send();
            // Reset so that later sends carry no cancellation.
            request.cancellation.reset();
            return outcome.kind;
        };
        QCOMPARE(sendCancelled(), ModelProxyOutcome::Kind::transportFailed);
        QVERIFY(service->isConnected());

        // No answer at all: offline, and a cancelled request does not bring it back.
        next = dropped;
        QCOMPARE(send().kind, ModelProxyOutcome::Kind::transportFailed);
        QVERIFY(!service->isConnected());
        QCOMPARE(sendCancelled(), ModelProxyOutcome::Kind::transportFailed);
        QVERIFY(!service->isConnected());

        next = ok;
        QVERIFY(send().isSuccess());
        QVERIFY(service->isConnected());

        // The session lost: offline, though the backend answered.
        f.backend.revokeRefreshTokens();
        // The forced refresh is refused. The backend answered, but without a session the state
        // goes offline.
        await(service->fetchUserMeta());
        QVERIFY(!service->isConnected());
        QCOMPARE(changes.size(), 4);
    }

    // A session file that is not even JSON is kept aside with one line, then a new user signs in.
    void aCorruptSessionFileIsKeptAsideAndANewUserSignsIn() {
        Fixture f;
        // Cut off in the middle, so the bytes are not even valid JSON.
        const QByteArray damaged = "{\"access_token\":\"a\",\"refresh_tok";
        QFile file(f.sessionPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();
        LogCapture log;
        auto service = f.service();
        await(service->signInAnonymously());
        QCOMPARE(log.lines(), QStringList({"[store] session.json could not be decoded; kept it as session.json.corrupt",
                                           "[Supabase] New anonymous user created: " + f.onlyUserID()}));
        QFile kept(f.sessionPath() + ".corrupt");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
        QCOMPARE(await(service->currentUserID()), std::optional<QString>(f.onlyUserID()));
        // The new session file gets mode 0600, although the damaged file was written with default
        // permissions.
        QCOMPARE(fileMode(f.sessionPath()), 0600);
    }

    // A token read while the first run's sign-in is still under way waits for the new account
    // rather than send a model request without a token.
    // A forced refresh and a session read wait for a sign-up that fails. The refresh runs as soon
    // as the sign-up has ended and ends at once (there is no account to refresh), so the client
    // settles a second time before the read is resumed: the read takes the sign-up's end, and
    // the second settle touches nothing of its finished wait.
    void waitersSurviveASecondSettleBeforeTheyResume() {
        Fixture f;
        // The failing sign-up answers only after 100 ms, so the refresh and the read below both
        // start while it is still in flight.
        f.backend.setRouteOverride("/auth/v1/signup", [](const test::HttpRequestRecord&) {
            test::HttpAnswer answer = test::HttpAnswer::json(QJsonObject{{"msg", "down"}}, 500);
            answer.delay = 100ms;
            return std::optional<test::HttpAnswer>(answer);
        });
        // BackendClient is used directly, so the settling of its waiters can be observed without
        // the service layer on top.
        BackendClient client(f.backend.settings(), std::make_unique<FileSessionStorage>(f.sessionPath()), f.clock);
        auto signUp = std::make_shared<std::optional<SessionResult>>();
        auto refresh = std::make_shared<std::optional<SessionResult>>();
        auto read = std::make_shared<std::optional<SessionResult>>();
        // None of the three tasks is awaited. keep() writes each result into its shared optional,
        // which outlives this statement.
        keep(client.signInAnonymously(), signUp);
        keep(client.refreshSession(), refresh);
        keep(client.currentSession(), read);
        QTRY_VERIFY(signUp->has_value() && refresh->has_value() && read->has_value());
        QVERIFY(!(*signUp)->ok());
        // The read is handed the sign-up's own error, not a separate failure.
        QCOMPARE((*read)->error(), (*signUp)->error());
        // The refresh ends unsuccessfully because there is no account to refresh.
        QVERIFY(!(*refresh)->ok());
        // Let every event of the two settles run, then use the client again.
        QTest::qWait(50);
        // A null override restores the normal sign-up, so the reused client must now succeed.
        f.backend.setRouteOverride("/auth/v1/signup", nullptr);
        auto again = std::make_shared<std::optional<SessionResult>>();
        keep(client.signInAnonymously(), again);
        QTRY_VERIFY(again->has_value());
        QVERIFY((*again)->ok());
    }

    void aTokenReadDuringTheSignInWaitsForTheAccount() {
        Fixture f;
        // The raw pointer is kept to release the load after ownership passes to the service.
        auto* storage = new HeldStorage;
        SupabaseService service(f.backend.settings(), std::unique_ptr<SessionStorage>(storage), f.clock);
        bool signedIn = false;
        std::optional<QString> token;
        bool tokenRead = false;
        std::optional<QString> userID;
        // The closures outlive their coroutines, which reach their captures through them.
        auto signInBody = [&]() -> QCoro::Task<void> {
            co_await service.signInAnonymously();
            signedIn = true;
        };
        auto readBody = [&]() -> QCoro::Task<void> {
            token = co_await service.accessToken();
            userID = co_await service.currentUserID();
            tokenRead = true;
        };
        auto signIn = signInBody();
        auto read = readBody();
        // After 50 ms both coroutines are still held by the first load: neither the sign-in nor
        // the token read has finished.
        QTest::qWait(50);
        QVERIFY(!signedIn);
        QVERIFY(!tokenRead);
        storage->released = true;
        QTRY_VERIFY(signedIn && tokenRead);
        // Only one account exists, so the read waited for the sign-in's account instead of
        // starting a sign-up of its own.
        QCOMPARE(f.backend.userIDs().size(), 1);
        QVERIFY(token && !token->isEmpty());
        QCOMPARE(userID, std::optional<QString>(f.onlyUserID()));
    }
};

QTEST_GUILESS_MAIN(TestSupabaseService)
#include "tst_supabaseservice.moc"
