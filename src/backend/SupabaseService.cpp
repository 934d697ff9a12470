/*
 * Wraps the backend client with the sign-in, token, configuration and connection rules the
 * application relies on. Every token or user read goes through sessionForRequest. It waits out a
 * running sign-in, and when no account is held it signs in anonymously and loads app_config, at
 * most once per retry interval. m_signIns counts running sign-ins, and signInFinished wakes those
 * waiting on them. isConnected combines the last exchange's answer with whether a session is held,
 * and is re-evaluated after each exchange and each settled session.
 */
#include "backend/SupabaseService.h"

#include "backend/BackendClient.h"
#include "backend/FallbackSessionStorage.h"
#include "backend/FileSessionStorage.h"
#include "backend/KeyringSessionStorage.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/SignalWait.h"

#include <QStandardPaths>
#include <variant>

namespace cadrix {

namespace {
// A function-local static, so setShared can install or clear an override whether or not the
// default instance exists yet.
SupabaseService*& sharedOverride() {
    static SupabaseService* service = nullptr;
    return service;
}

// The keyring store comes first and a per-user file under the generic configuration location
// second; the same path is also handed to the fallback wrapper.
std::unique_ptr<SessionStorage> defaultSessionStorage() {
    const QString path =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Cadrix/session.json");
    return std::make_unique<FallbackSessionStorage>(
        std::make_unique<KeyringSessionStorage>(QStringLiteral("Cadrix"), QStringLiteral("backend-session")),
        std::make_unique<FileSessionStorage>(path), path);
}

bool rootAdminFlag(const BackendUser& user) {
    // Only the JSON boolean true counts; a string "true" or the number 1 compares unequal and
    // gives false.
    return user.appMetadata().value(QStringLiteral("is_root_admin")) == QJsonValue(true);
}
} // namespace

SupabaseService& SupabaseService::shared() {
    // An installed override wins; the default instance is created lazily on the first call made
    // without one.
    if (SupabaseService* service = sharedOverride())
        return *service;
    static SupabaseService* instance =
        new SupabaseService(BackendSettings::fromEnvironment(), defaultSessionStorage(), Clock::shared());
    return *instance;
}

void SupabaseService::setShared(SupabaseService* service) { sharedOverride() = service; }

SupabaseService::SupabaseService(BackendSettings settings, std::unique_ptr<SessionStorage> storage, Clock& clock,
                                 QObject* parent)
    : QObject(parent), m_clock(clock),
      m_client(std::make_unique<BackendClient>(std::move(settings), std::move(storage), clock)) {
    // Exchanges made by the client itself report whether they were answered, and noteExchange
    // records that the same way as for model requests.
    connect(m_client.get(), &BackendClient::exchangeFinished, this, &SupabaseService::noteExchange);
    // A sign-up or refresh takes or drops the session after its exchange has ended.
    connect(m_client.get(), &BackendClient::sessionSettled, this, [this] { updateConnected(); });
}

void SupabaseService::noteExchange(bool answered) {
    m_lastExchangeAnswered = answered;
    updateConnected();
}

void SupabaseService::updateConnected() {
    // Example: an answered exchange while no session is held still gives false; the signal fires
    // only when the combined value flips.
    const bool connected = m_lastExchangeAnswered && m_client->hasSession();
    if (connected == m_connected)
        return;
    m_connected = connected;
    emit isConnectedChanged(connected);
}

SupabaseService::~SupabaseService() = default;

const BackendSettings& SupabaseService::settings() const { return m_client->settings(); }

QCoro::Task<void> SupabaseService::signInSettled() {
    // During a first run's sign-in there is no account yet; a model request that read its token
    // now would go out without one, so it waits for the account instead.
    while (m_signIns > 0)
        co_await nextEmission<std::monostate>(this, &SupabaseService::signInFinished);
}

bool SupabaseService::signInAttemptedRecently() const {
    // Example: with an attempt recorded at 10 s on the continuous clock, a check at any time
    // before 10 s plus kRetryInterval counts as recent; with no attempt recorded it is never
    // recent.
    return m_lastSignInAttempt && m_clock.continuousNow() - *m_lastSignInAttempt < BackendClient::kRetryInterval;
}

QCoro::Task<SessionResult> SupabaseService::sessionForRequest() {
    co_await signInSettled();
    SessionResult session = co_await m_client->currentSession();
    // Returned unchanged when the session is valid, when an account is still held and only its
    // session failed, or when no backend is configured.
    if (session.ok() || m_client->hasSession() || !settings().isConfigured())
        co_return session;
    // No account is held: the start-up sign-in found no backend (a laptop whose network comes up
    // after login), or the backend said the last account's refresh token is gone. Sign in as a
    // first start does, so the features come back without a restart: one sign-in at a time, and
    // none within kRetryInterval of the last attempt.
    if (m_signIns > 0) {
        // Another caller's sign-in is already running; waiting for it keeps two account creations
        // from running at once.
        co_await signInSettled();
    } else if (!signInAttemptedRecently()) {
        co_await signInAnonymously();
        // The start that found no backend could not load the remote configuration either: it
        // comes with the account, as it does at start.
        if (m_client->hasSession())
            co_await fetchAppConfig();
    } else {
        // Within the retry interval the failed session goes back as it is, with no network
        // attempt.
        co_return session;
    }
    co_return co_await m_client->currentSession();
}

QCoro::Task<std::optional<QString>> SupabaseService::accessToken() {
    const SessionResult session = co_await sessionForRequest();
    if (!session.ok())
        co_return std::nullopt;
    co_return session.value().accessToken;
}

QCoro::Task<void> SupabaseService::signInAnonymously() {
    // Counted before the first await, so callers of signInSettled wait from now on; each branch
    // reaches the decrement and the signal at the end.
    ++m_signIns;
    const SessionResult existing = co_await m_client->currentSession();
    if (existing.ok()) {
        logLine(QStringLiteral("[Supabase] Existing user found: ") + json::uuidText(existing.value().user.id));
    } else if (const std::optional<QUuid> held = m_client->heldUserID()) {
        // The stored account is kept through a failed refresh; a later token read tries again.
        logLine(QStringLiteral("[Supabase] Existing user found: ") + json::uuidText(*held));
        logLine(QStringLiteral("[Supabase] Failed to refresh session: ") + existing.error());
    } else {
        // Only an attempt against a configured backend starts the retry interval.
        if (settings().isConfigured())
            m_lastSignInAttempt = m_clock.continuousNow();
        const SessionResult created = co_await m_client->signInAnonymously();
        if (created.ok())
            logLine(QStringLiteral("[Supabase] New anonymous user created: ") + json::uuidText(created.value().user.id));
        else
            logLine(QStringLiteral("[Supabase] Auth error: ") + created.error());
    }
    --m_signIns;
    emit signInFinished();
}

std::optional<QList<ConfigRow>> SupabaseService::decodeConfigRows(const QJsonArray& rows) {
    return json::decodeArray<ConfigRow>(rows, [](const QJsonValue& value) -> std::optional<ConfigRow> {
        json::StrictObject row(value);
        // Both fields are read before ok() is checked, so the strict object notes any missing or
        // non-text field; one bad row makes the whole list nullopt.
        ConfigRow decoded{row.string(QStringLiteral("key")), row.string(QStringLiteral("value"))};
        if (!row.ok())
            return std::nullopt;
        return decoded;
    });
}

QCoro::Task<void> SupabaseService::fetchAppConfig() {
    const BackendResult<QJsonArray> reply = co_await m_client->select(QStringLiteral("app_config"), QStringLiteral("key,value"));
    const std::optional<QList<ConfigRow>> rows = reply.ok() ? decodeConfigRows(reply.value()) : std::nullopt;
    if (!rows) {
        const QString why = reply.ok() ? QStringLiteral("A row of app_config has no text key or value") : reply.error();
        logLine(QStringLiteral("[Supabase] Failed to fetch app_config: ") + why);
        co_return;
    }
    {
        QMutexLocker locker(&m_lock);
        // Rows are merged into the existing cache: keys are overwritten and none are removed, and
        // a later duplicate key among the rows wins over an earlier one.
        for (const ConfigRow& row : *rows)
            m_configCache.insert(row.key, row.value);
    }
    logLine(QStringLiteral("[Supabase] Loaded %1 config entries").arg(rows->size()));
}

std::optional<QString> SupabaseService::configValue(const QString& key) const {
    QMutexLocker locker(&m_lock);
    const auto it = m_configCache.constFind(key);
    if (it == m_configCache.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<std::optional<QString>> SupabaseService::currentUserID() {
    const SessionResult session = co_await sessionForRequest();
    if (!session.ok())
        co_return std::nullopt;
    co_return json::uuidText(session.value().user.id);
}

QCoro::Task<bool> SupabaseService::isRootAdmin() {
    const SessionResult session = co_await sessionForRequest();
    co_return session.ok() && rootAdminFlag(session.value().user);
}

QCoro::Task<std::optional<UserMeta>> SupabaseService::fetchUserMeta() {
    // Unlike the reads above, this forces a refresh at the backend, so the flag reflects the
    // server's current metadata rather than the stored session.
    const SessionResult session = co_await m_client->refreshSession();
    if (!session.ok()) {
        logLine(QStringLiteral("[Supabase] Failed to refresh session: ") + session.error());
        co_return std::nullopt;
    }
    co_return UserMeta{rootAdminFlag(session.value().user)};
}

QCoro::Task<void> SupabaseService::updateUsername(QString name) {
    // Only the username key is sent; a failure is logged and not reported to the caller.
    const QJsonObject data{{QStringLiteral("username"), name}};
    const BackendResult<BackendUser> user = co_await m_client->updateUser(data);
    if (!user.ok())
        logLine(QStringLiteral("[Supabase] Failed to update username: ") + user.error());
}

} // namespace cadrix
