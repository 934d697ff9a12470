#include "backend/BackendClient.h"

#include "backend/HttpExchange.h"
#include "backend/SessionStorage.h"
#include "platform/Clock.h"
#include "platform/Json.h"

#include <QCoroFuture>
#include <QCoroSignal>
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

// A refresh token the backend refuses (used, revoked, unknown) will never work again. A refused
// key (401), a time-out (408) or a rate limit (429) says nothing about the token.
bool isRejection(const HttpReply& reply) {
    const int status = reply.transportFailed ? 0 : reply.status.value_or(0);
    return status >= 400 && status < 500 && status != 401 && status != 408 && status != 429;
}
} // namespace

BackendClient::BackendClient(BackendSettings settings, std::unique_ptr<SessionStorage> storage, Clock& clock,
                             QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_storage(std::move(storage)), m_clock(clock) {}

BackendClient::~BackendClient() = default;

std::optional<BackendError> BackendClient::notConfigured() const {
    if (m_settings.isConfigured())
        return std::nullopt;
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
    co_return co_await qCoro(this, &BackendClient::sessionSettled);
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
            session = BackendSession::fromJson(doc->object(), m_clock.now());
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
    const int status = reply.transportFailed ? 0 : reply.status.value_or(0);
    Q_EMIT exchangeFinished(status >= 200 && status <= 299);
    co_return reply;
}

bool BackendClient::hasSession() const { return m_session.has_value(); }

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

    const QJsonObject body{{QStringLiteral("refresh_token"), m_session->refreshToken}};
    const HttpReply reply = co_await exchange(
        request(QStringLiteral("/auth/v1/token?grant_type=refresh_token"), {}), "POST", json::compact(body));
    if (isRejection(reply)) {
        m_sessionRefused = true;
        co_await forget();
    }
    co_return co_await acceptSession(reply);
}

QCoro::Task<SessionResult> BackendClient::acceptSession(const HttpReply& reply) {
    const BackendResult<QJsonValue> answer = co_await jsonAnswerOnWorker(reply);
    if (!answer.ok())
        co_return BackendError{answer.error()};
    std::optional<BackendSession> session = BackendSession::fromJson(answer.value().toObject(), m_clock.now());
    if (!session)
        co_return BackendError{QStringLiteral("The backend's session is incomplete")};
    // Refresh tokens are single-use: the new session replaces the old one in storage at once.
    m_session = session;
    m_sessionRefused = false;
    co_await m_storage->save(json::compact(session->toJson()));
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
        co_await m_storage->save(json::compact(m_session->toJson()));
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
