#include "backend/BackendClient.h"

#include "backend/HttpExchange.h"
#include "backend/SessionStorage.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/SignalWait.h"

#include <QCoroFuture>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QtConcurrent>

namespace cadrix {

namespace {
const QString kNoSession = QStringLiteral("There is no signed-in session");

// The backend's own words for a refused request, when its error body carries them.
QString backendMessage(const QByteArray& body) {
    const std::optional<QJsonDocument> doc = json::parse(body);
    if (!doc || !doc->isObject())
        return {};
    const QJsonObject object = doc->object();
    for (const char* key : {"error_description", "msg", "message", "error"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString().left(200);
    }
    return {};
}

// The JSON answer of a successful exchange, or what went wrong.
BackendResult<QJsonValue> jsonAnswer(const HttpReply& reply) {
    if (reply.transportFailed)
        return BackendError{reply.transportError};
    const int status = reply.status.value_or(0);
    if (status < 200 || status > 299) {
        const QString message = backendMessage(reply.body);
        return BackendError{message.isEmpty() ? QStringLiteral("The backend answered with status %1").arg(status)
                                              : QStringLiteral("The backend answered with status %1: %2").arg(status).arg(message)};
    }
    const std::optional<QJsonDocument> doc = json::parse(reply.body);
    if (!doc)
        return BackendError{QStringLiteral("The backend's answer is not JSON")};
    return doc->isArray() ? QJsonValue(doc->array()) : QJsonValue(doc->object());
}

// jsonAnswer() on a worker: a large answer is parsed away from the window's thread. (A plain
// function, not a coroutine: g++ 12 destroys a coroutine's reference parameter captured by a lambda.)
QFuture<BackendResult<QJsonValue>> jsonAnswerOnWorker(const HttpReply& reply) {
    return QtConcurrent::run([reply] { return jsonAnswer(reply); });
}

// A session kept between runs is a few kilobytes; a file far larger is not one of ours.
constexpr qsizetype kMaxStoredSessionBytes = 1024 * 1024;

// The machine-readable code of a refused request: GoTrue's "error_code" ("refresh_token_not_found"),
// or in older versions the OAuth "error" ("invalid_grant"). Empty when the body has none.
QString refusalCode(const QByteArray& body) {
    // A refusal is a few hundred bytes; a large body is no refusal of the auth server.
    const std::optional<QJsonDocument> doc = body.size() <= 64 * 1024 ? json::parse(body) : std::nullopt;
    if (!doc || !doc->isObject())
        return {};
    for (const char* key : {"error_code", "error"}) {
        const QJsonValue value = doc->object().value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return {};
}

// Whether the backend says the refresh token will never work again: it does not know it, it was
// used already, or its session or user is gone. Only then is the stored account given up. The
// meaning decides, not the status alone: a 401 that names one of these codes counts, a bare 401 (the
// publishable key refused) does not. A server error, a rate limit, a time-out, any other refusal
// or an answer that cannot be read says nothing about the token, and the session is kept.
bool refreshTokenGone(const HttpReply& reply) {
    const int status = reply.transportFailed ? 0 : reply.status.value_or(0);
    if (status < 400 || status > 499)
        return false;
    static const QStringList goneCodes{
        QStringLiteral("refresh_token_not_found"), QStringLiteral("refresh_token_already_used"),
        QStringLiteral("session_not_found"),       QStringLiteral("session_expired"),
        QStringLiteral("user_not_found"),
    };
    const QString code = refusalCode(reply.body);
    if (goneCodes.contains(code))
        return true;
    // Servers before "error_code" answer an unusable refresh token with the OAuth "invalid_grant".
    return code == QLatin1String("invalid_grant") &&
           backendMessage(reply.body).startsWith(QLatin1String("Invalid Refresh Token"), Qt::CaseInsensitive);
}
} // namespace

BackendClient::BackendClient(BackendSettings settings, std::unique_ptr<SessionStorage> storage, Clock& clock,
                             QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_storage(std::move(storage)), m_clock(clock) {}

BackendClient::~BackendClient() = default;

std::optional<BackendError> BackendClient::notConfigured() const {
    if (m_settings.isConfigured())
        return std::nullopt;
    const bool hasURL = !m_settings.baseURL.isEmpty();
    const bool hasKey = !m_settings.publishableKey.isEmpty();
    if (hasURL)
        return BackendError{QStringLiteral("The backend URL is set but its publishable key is not (CADRIX_BACKEND_KEY): "
                                           "no account can sign in, and model requests are not sent")};
    if (hasKey)
        return BackendError{QStringLiteral("The backend key is set but no usable backend URL is (CADRIX_BACKEND_URL)")};
    return BackendError{QStringLiteral("No backend is configured")};
}

QNetworkRequest BackendClient::request(const QString& path, const QString& bearer) const {
    QNetworkRequest request(m_settings.url(path));
    request.setRawHeader("apikey", m_settings.publishableKey.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    request.setTransferTimeout(int(std::chrono::milliseconds(kRequestTimeout).count()));
    return request;
}

QCoro::Task<SessionResult> BackendClient::currentSession() {
    if (const auto error = notConfigured())
        co_return *error;
    if (m_settling)
        co_return co_await awaitSettled();
    if (m_loaded && !m_session)
        co_return BackendError{kNoSession};
    // A copy: QCoro's co_return moves from an lvalue of another type than the task's.
    if (m_loaded && !m_session->expiresWithin(kRefreshMargin, m_clock.now()))
        co_return SessionResult(*m_session);
    co_return co_await settleOnce(Settle::current);
}

QCoro::Task<SessionResult> BackendClient::signInAnonymously() { return settleInTurn(Settle::signUp); }

QCoro::Task<SessionResult> BackendClient::refreshSession() { return settleInTurn(Settle::refresh); }

QCoro::Task<SessionResult> BackendClient::settleInTurn(Settle kind) {
    if (const auto error = notConfigured())
        co_return *error;
    // A sign-up or forced refresh always goes to the backend, after whatever runs now.
    while (m_settling)
        co_await awaitSettled();
    co_return co_await settleOnce(kind);
}

QCoro::Task<SessionResult> BackendClient::awaitSettled() {
    // Two settles may end before a waiter is resumed (a sign-up that failed, then a refresh that
    // ends at once for want of a session): each waiter takes the first, and the second touches
    // nothing of a wait that has ended.
    const std::optional<SessionResult> settled = co_await nextEmission<SessionResult>(this, &BackendClient::sessionSettled);
    if (!settled)
        co_return BackendError{kNoSession};
    co_return *settled;
}

QCoro::Task<SessionResult> BackendClient::settleOnce(Settle kind) {
    m_settling = true;
    const SessionResult result = co_await settle(kind);
    m_settling = false;
    Q_EMIT sessionSettled(result);
    co_return result;
}

QCoro::Task<void> BackendClient::loadStored() {
    const SessionStorage::Loaded stored = co_await m_storage->load();
    m_loaded = true;
    if (stored.status != SessionStorage::Status::found)
        co_return;
    std::optional<BackendSession> session;
    if (stored.data.size() <= kMaxStoredSessionBytes) {
        const std::optional<QJsonDocument> doc = json::parse(stored.data);
        if (doc && doc->isObject())
            session = BackendSession::fromJson(doc->object(), m_clock.now(), BackendSession::Source::stored);
    }
    if (!session) {
        // Bytes that are no session of ours (damaged, or JSON of another shape) are kept aside,
        // never silently replaced by the next sign-in's session.
        m_storage->setAside();
        co_return;
    }
    m_session = session;
}

QCoro::Task<HttpReply> BackendClient::exchange(QNetworkRequest request, QByteArray verb, QByteArray body) {
    HttpReply reply = co_await sendHttpRequest(std::move(request), std::move(verb), std::move(body));
    if (reply.ending != HttpReply::Ending::cancelled)
        Q_EMIT exchangeFinished(reply.ending == HttpReply::Ending::answered);
    co_return reply;
}

bool BackendClient::hasSession() const { return m_session.has_value(); }

std::optional<QUuid> BackendClient::heldUserID() const {
    if (!m_session)
        return std::nullopt;
    return m_session->user.id;
}

QCoro::Task<void> BackendClient::forget() {
    m_session.reset();
    co_await m_storage->remove();
}

QCoro::Task<SessionResult> BackendClient::settle(Settle kind) {
    if (!m_loaded)
        co_await loadStored();

    if (kind == Settle::signUp) {
        const QJsonObject body{{QStringLiteral("data"), QJsonObject()}};
        const HttpReply reply =
            co_await exchange(request(QStringLiteral("/auth/v1/signup"), {}), "POST", json::compact(body));
        co_return co_await acceptSession(reply);
    }

    if (!m_session)
        co_return BackendError{kNoSession};
    if (kind == Settle::current && !m_session->expiresWithin(kRefreshMargin, m_clock.now()))
        co_return SessionResult(*m_session);
    if (kind == Settle::current && m_lastFailedRefresh && m_clock.continuousNow() - *m_lastFailedRefresh < kRetryInterval) {
        const auto wait = std::chrono::ceil<std::chrono::seconds>(kRetryInterval - (m_clock.continuousNow() - *m_lastFailedRefresh));
        co_return keptSession(QStringLiteral("The session could not be refreshed; the next try is in %1 s").arg(wait.count()));
    }

    const QJsonObject body{{QStringLiteral("refresh_token"), m_session->refreshToken}};
    const HttpReply reply = co_await exchange(
        request(QStringLiteral("/auth/v1/token?grant_type=refresh_token"), {}), "POST", json::compact(body));
    if (refreshTokenGone(reply)) {
        m_sessionRefused = true;
        m_lastFailedRefresh.reset();
        co_await forget();
        co_return co_await acceptSession(reply);
    }
    const SessionResult refreshed = co_await acceptSession(reply);
    if (refreshed.ok()) {
        m_lastFailedRefresh.reset();
        co_return refreshed;
    }
    // A hiccup of the server: the account stays, and a later token read tries again.
    m_lastFailedRefresh = m_clock.continuousNow();
    co_return kind == Settle::current ? keptSession(refreshed.error()) : refreshed;
}

SessionResult BackendClient::keptSession(const QString& refreshError) const {
    // An access token that has not run out yet still serves.
    if (m_session && !m_session->expiresWithin(0, m_clock.now()))
        return *m_session;
    return BackendError{refreshError};
}

QCoro::Task<SessionResult> BackendClient::acceptSession(const HttpReply& reply) {
    // The session's lifetime counts from when its answer arrived, on this machine's clock.
    const QDateTime answeredAt = m_clock.now();
    const BackendResult<QJsonValue> answer = co_await jsonAnswerOnWorker(reply);
    if (!answer.ok())
        co_return BackendError{answer.error()};
    std::optional<BackendSession> session =
        BackendSession::fromJson(answer.value().toObject(), answeredAt, BackendSession::Source::answer);
    if (!session)
        co_return BackendError{QStringLiteral("The backend's session is incomplete")};
    // Refresh tokens are single-use: the new session replaces the old one in storage at once.
    m_session = session;
    m_sessionRefused = false;
    QCoro::Task<bool> saving = m_storage->save(json::compact(session->toJson()));
    co_await saving;
    co_return *session;
}

QCoro::Task<BackendResult<BackendUser>> BackendClient::updateUser(QJsonObject data) {
    const SessionResult session = co_await currentSession();
    if (!session.ok())
        co_return BackendError{session.error()};
    const QJsonObject body{{QStringLiteral("data"), data}};
    const HttpReply reply =
        co_await exchange(request(QStringLiteral("/auth/v1/user"), session.value().accessToken), "PUT", json::compact(body));
    const BackendResult<QJsonValue> answer = co_await jsonAnswerOnWorker(reply);
    if (!answer.ok())
        co_return BackendError{answer.error()};
    const std::optional<BackendUser> user = BackendUser::fromJson(answer.value().toObject());
    if (!user)
        co_return BackendError{QStringLiteral("The backend's user record is incomplete")};
    if (m_session && m_session->user.id == user->id) {
        m_session->user = *user;
        QCoro::Task<bool> saving = m_storage->save(json::compact(m_session->toJson()));
        co_await saving;
    }
    co_return *user;
}

QCoro::Task<BackendResult<QJsonArray>> BackendClient::select(QString table, QString columns) {
    if (const auto error = notConfigured())
        co_return *error;
    const SessionResult session = co_await currentSession();
    const QString bearer = session.ok() ? session.value().accessToken : m_settings.publishableKey;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("select"), columns);
    const QString path = QStringLiteral("/rest/v1/") + QString::fromUtf8(QUrl::toPercentEncoding(table)) +
                         QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
    const HttpReply reply = co_await exchange(request(path, bearer), "GET");
    const BackendResult<QJsonValue> answer = co_await jsonAnswerOnWorker(reply);
    if (!answer.ok())
        co_return BackendError{answer.error()};
    if (!answer.value().isArray())
        co_return BackendError{QStringLiteral("The backend's answer is not a list of rows")};
    co_return answer.value().toArray();
}

} // namespace cadrix
