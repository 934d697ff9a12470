/*
 * Answers every request the loopback server receives, recording it first and then routing it. A
 * test's per-path override comes first, then the auth and table routes guarded by the publishable
 * key, then the model proxy and analytics paths, and 404 for anything else. Auth state lives in
 * hash maps: users, access tokens whose expiry seconds come from the injected clock, and refresh
 * tokens that move to a spent set once used. Proxy requests pass through an optional fault, then
 * the handlers in the order they were added, then the scripts, and answerProxy finally applies the
 * minimum latency.
 */
#include "StandInBackend.h"

#include "platform/Clock.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>

namespace cadrix::test {

namespace {
QByteArray base64url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Fills count / 4 random 32-bit words, so only whole groups of four bytes receive random data; the
// callers here pass 32 and 12, both multiples of four.
QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), count / 4);
    return bytes;
}

QString compactText(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Error bodies carry the numeric status under "code" and a symbolic "error_code", so clients can
// branch on the symbolic code.
HttpAnswer authError(int status, const QString& code, const QString& message) {
    return HttpAnswer::json(QJsonObject{{"code", status}, {"error_code", code}, {"msg", message}}, status);
}

// Either proxy path is answered the same way by answerProxy.
const QString kProxyPaths[] = {QStringLiteral("/functions/v1/ai-proxy"), QStringLiteral("/functions/v1/claude-proxy")};
const QString kAnalyticsPath = QStringLiteral("/i/v0/e/");
} // namespace

// The server's callback routes each request into answer() on this object, so requests are recorded
// and answered only while this object lives.
StandInBackend::StandInBackend(Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_server([this](const HttpRequestRecord& r) { return answer(r); }) {}

StandInBackend::~StandInBackend() = default;

bool StandInBackend::listen(quint16 port) { return m_server.listen(port); }

QUrl StandInBackend::baseURL() const { return m_server.url(); }

// The base URL is given both as the backend address and as the analytics host, so analytics events
// arrive at kAnalyticsPath on this same server.
BackendSettings StandInBackend::settings() const {
    return BackendSettings::fromTexts(baseURL().toString(), kPublishableKey, baseURL().toString());
}

QList<HttpRequestRecord> StandInBackend::requests(const QString& path) const {
    QList<HttpRequestRecord> out;
    for (const HttpRequestRecord& r : m_requests)
        if (r.path == path)
            out.append(r);
    return out;
}

void StandInBackend::setAppMetadata(const QString& userID, const QString& key, const QJsonValue& value) {
    // Users are keyed by lower-case id, so the id is lowered first; operator[] creates an empty
    // user object when the id is unknown.
    QJsonObject& user = m_users[userID.toLower()];
    QJsonObject app = user.value("app_metadata").toObject();
    app.insert(key, value);
    user.insert("app_metadata", app);
}

// Moves every unused refresh token into the spent set rather than dropping it, so a later refresh
// with one of them gets "refresh_token_already_used" instead of "not found".
void StandInBackend::revokeRefreshTokens() {
    for (auto it = m_refreshTokens.constBegin(); it != m_refreshTokens.constEnd(); ++it)
        m_spentRefreshTokens.insert(it.key());
    m_refreshTokens.clear();
}

// An empty function removes the override, so the path goes back to its normal route.
void StandInBackend::setRouteOverride(const QString& path, RouteOverride answer) {
    if (answer)
        m_overrides.insert(path, std::move(answer));
    else
        m_overrides.remove(path);
}

QJsonObject StandInBackend::chatCompletion(const QString& content, const QString& model) {
    const QJsonObject message{{"role", "assistant"}, {"content", content}};
    const QJsonObject choice{{"index", 0}, {"message", message}, {"finish_reason", "stop"}};
    return {
        {"id", QStringLiteral("chatcmpl-") + QUuid::createUuid().toString(QUuid::Id128)},
        {"object", "chat.completion"},
        {"model", model},
        {"choices", QJsonArray{choice}},
    };
}

HttpAnswer StandInBackend::faultAnswer(const Fault& fault, const QString& model) {
    switch (fault.kind) {
    case Fault::Kind::none:
        break;
    case Fault::Kind::oversized: {
        HttpAnswer answer = HttpAnswer::json(chatCompletion(QString(), model));
        // The filler goes inside the content text, so the answer stays well-formed JSON.
        const QByteArray marker = "\"content\":\"";
        // The filler length is bytes minus the empty completion's size, so the whole body comes to
        // about `bytes`. For example, with the default 10 MiB and a completion of roughly 150
        // bytes, about 10 485 610 'x' characters go between the content's opening and closing
        // quotes.
        const qsizetype at = answer.body.indexOf(marker) + marker.size();
        answer.body.insert(at, QByteArray(std::max<qint64>(0, fault.bytes - answer.body.size()), 'x'));
        return answer;
    }
    case Fault::Kind::endless: {
        HttpAnswer answer;
        answer.endless = true;
        answer.chunked = fault.chunked;
        // The body opens a JSON object and a content string that is never closed, so a client that
        // parses it never reaches valid JSON, however much it reads.
        answer.body = QByteArray("{\"choices\":[{\"message\":{\"content\":\"") + QByteArray(64 * 1024 - 40, 'x');
        return answer;
    }
    case Fault::Kind::redirect:
        return HttpAnswer::redirect(fault.location);
    case Fault::Kind::manyItems: {
        QJsonArray items;
        // With the default count of 5000, the content text is a compact JSON array holding 5000
        // copies of `item`.
        for (int i = 0; i < fault.count; ++i)
            items.append(fault.item);
        return HttpAnswer::json(
            chatCompletion(QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact)), model));
    }
    }
    // Reached only for Kind::none, which has nothing to answer with.
    return HttpAnswer::json(QJsonObject{{"error", "no fault"}}, 500);
}

QString StandInBackend::messageContent(const QJsonObject& body, const QString& role) {
    for (const QJsonValue& message : body.value(QStringLiteral("messages")).toArray())
        if (message.toObject().value(QStringLiteral("role")).toString() == role)
            return message.toObject().value(QStringLiteral("content")).toString();
    return {};
}

QList<QJsonObject> StandInBackend::analyticsEvents() const {
    QList<QJsonObject> events;
    for (const HttpRequestRecord& r : requests(kAnalyticsPath))
        events.append(r.json());
    return events;
}

HttpAnswer StandInBackend::answer(const HttpRequestRecord& request) {
    // Recording comes before any routing, so overridden, refused and 404 requests all appear in
    // requests().
    m_requests.append(request);
    // An override that returns nullopt lets the request fall through to the normal routes below.
    if (const auto it = m_overrides.constFind(request.path); it != m_overrides.constEnd())
        if (std::optional<HttpAnswer> answer = (*it)(request))
            return *answer;

    if (request.path.startsWith(QLatin1String("/auth/v1/")) || request.path.startsWith(QLatin1String("/rest/v1/"))) {
        // Every auth and table request must carry the publishable key as "apikey", even when it
        // also carries a bearer token.
        if (request.header("apikey") != kPublishableKey.toUtf8())
            return HttpAnswer::json(QJsonObject{{"message", "Invalid API key"}}, 401);
        return request.path.startsWith(QLatin1String("/auth/")) ? answerAuth(request) : answerTable(request);
    }
    // The proxy and analytics paths accept only POST; other methods fall through to the 404.
    if (request.method == "POST" && (request.path == kProxyPaths[0] || request.path == kProxyPaths[1]))
        return answerProxy(request);
    if (request.method == "POST" && request.path == kAnalyticsPath)
        return HttpAnswer::json(QJsonObject{{"status", "Ok"}});
    return HttpAnswer::json(QJsonObject{{"message", "no route"}}, 404);
}

HttpAnswer StandInBackend::issueSession(const QString& userID) {
    const qint64 now = m_clock.now().toSecsSinceEpoch();
    const qint64 lifetime = m_tokenLifetime.count();
    const QJsonObject header{{"alg", "HS256"}, {"typ", "JWT"}};
    const QJsonObject claims{{"sub", userID},   {"role", "authenticated"}, {"iat", now},
                             {"exp", now + lifetime}, {"is_anonymous", true}};
    const QString accessToken = QString::fromLatin1(base64url(compactText(header).toUtf8()) + '.' +
                                                    base64url(compactText(claims).toUtf8()) + '.' + base64url(randomBytes(32)));
    const QString refreshToken = QString::fromLatin1(base64url(randomBytes(12)));
    // Expiry is stored in clock seconds. For example, with now at 1000 and the default lifetime of
    // 3600, the token holds until 4600.
    m_accessTokens.insert(accessToken, {userID, now + lifetime});
    m_refreshTokens.insert(refreshToken, userID);
    return HttpAnswer::json(QJsonObject{
        {"access_token", accessToken},
        {"token_type", "bearer"},
        {"expires_in", lifetime},
        {"expires_at", now + lifetime},
        {"refresh_token", refreshToken},
        {"user", m_users.value(userID)},
    });
}

std::optional<QString> StandInBackend::userOfBearer(const HttpRequestRecord& request) const {
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer "))
        return std::nullopt;
    // "Bearer " is seven bytes, so mid(7) is the token itself.
    const auto grant = m_accessTokens.constFind(QString::fromUtf8(authorization.mid(7)));
    // The comparison is <=, so a token issued at 1000 with a 3600-second lifetime is already
    // refused when the clock reads exactly 4600.
    if (grant == m_accessTokens.constEnd() || grant->expiresAt <= m_clock.now().toSecsSinceEpoch())
        return std::nullopt;
    return grant->userID;
}

HttpAnswer StandInBackend::answerAuth(const HttpRequestRecord& request) {
    if (request.method == "POST" && request.path == QLatin1String("/auth/v1/signup")) {
        const QJsonObject body = request.json();
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString now = m_clock.now().toUTC().toString(Qt::ISODateWithMs);
        m_users.insert(id, QJsonObject{
                               {"id", id},
                               {"aud", "authenticated"},
                               {"role", "authenticated"},
                               {"email", ""},
                               {"phone", ""},
                               {"app_metadata", QJsonObject{}},
                               {"user_metadata", body.value("data").toObject()},
                               {"identities", QJsonArray{}},
                               {"created_at", now},
                               {"updated_at", now},
                               {"is_anonymous", true},
                           });
        m_userOrder.append(id);
        return issueSession(id);
    }
    if (request.method == "POST" && request.path == QLatin1String("/auth/v1/token")) {
        // Only the refresh_token grant is served, chosen by the query string, not the body.
        if (request.query.queryItemValue("grant_type") != QLatin1String("refresh_token"))
            return authError(400, "validation_failed", "Unsupported grant type");
        const QString token = request.json().value("refresh_token").toString();
        // The spent set is checked before the live map, so replaying a rotated or revoked token
        // reports "already used" rather than "not found".
        if (m_spentRefreshTokens.contains(token))
            return authError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
        const auto owner = m_refreshTokens.constFind(token);
        if (owner == m_refreshTokens.constEnd())
            return authError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
        const QString userID = *owner;
        // Rotation: the presented token stops working here, and issueSession hands out a new
        // refresh token alongside the new access token.
        m_refreshTokens.remove(token);
        m_spentRefreshTokens.insert(token);
        return issueSession(userID);
    }
    if (request.path == QLatin1String("/auth/v1/user") && (request.method == "GET" || request.method == "PUT")) {
        const std::optional<QString> userID = userOfBearer(request);
        if (!userID)
            return authError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature");
        // Only reached with a live token, whose user id came from a signup.
        QJsonObject& user = m_users[*userID];
        if (request.method == "PUT") {
            QJsonObject meta = user.value("user_metadata").toObject();
            const QJsonObject data = request.json().value("data").toObject();
            // PUT merges the keys of "data" into user_metadata, overwriting keys it shares with
            // the stored metadata and keeping the others.
            for (auto it = data.constBegin(); it != data.constEnd(); ++it)
                meta.insert(it.key(), it.value());
            user.insert("user_metadata", meta);
            user.insert("updated_at", m_clock.now().toUTC().toString(Qt::ISODateWithMs));
        }
        return HttpAnswer::json(user);
    }
    return HttpAnswer::json(QJsonObject{{"message", "no route"}}, 404);
}

HttpAnswer StandInBackend::answerTable(const HttpRequestRecord& request) {
    // The publishable key or a live access token may read the table.
    const QByteArray authorization = request.header("authorization");
    // A bearer that is the publishable key itself, or any live access token, may read; anything
    // else is answered as an expired JWT.
    if (authorization != "Bearer " + kPublishableKey.toUtf8() && !userOfBearer(request))
        return HttpAnswer::json(QJsonObject{{"code", "PGRST301"}, {"message", "JWT expired"}}, 401);
    if (request.method == "GET" && request.path == QLatin1String("/rest/v1/app_config"))
        return HttpAnswer::json(m_appConfigRows);
    return HttpAnswer::json(QJsonObject{{"code", "42P01"}, {"message", "relation does not exist"}}, 404);
}

HttpAnswer StandInBackend::answerProxy(const HttpRequestRecord& request) {
    HttpAnswer answer = modelAnswer(request);
    if (!answer.deferred)
        answer.delay = std::max(answer.delay, m_modelLatency);
    return answer;
}

HttpAnswer StandInBackend::modelAnswer(const HttpRequestRecord& request) {
    const QJsonObject body = request.json();
    // A set fault wins over every handler and script.
    if (m_proxyFault.kind != Fault::Kind::none)
        return faultAnswer(m_proxyFault, body.value("model").toString());
    // Handlers run in the order they were added, and an empty handler is skipped. The first answer
    // ends the search, and nullopt passes the request on.
    for (const ProxyHandler& handler : std::as_const(m_proxyHandlers))
        if (std::optional<HttpAnswer> answer = handler ? handler(body, request) : std::nullopt)
            return *answer;
    const QString model = body.value("model").toString();
    const QString userText = messageContent(body, QStringLiteral("user"));
    for (const ProxyScript& script : m_proxyScripts) {
        // An empty filter matches anything, so a script with neither filter set answers every
        // request that reaches it.
        if ((!script.model.isEmpty() && script.model != model) ||
            (!script.userTextContains.isEmpty() && !userText.contains(script.userTextContains)))
            continue;
        HttpAnswer answer = HttpAnswer::json(chatCompletion(script.content, model), script.status);
        // A raw body replaces the wrapped completion, but the script's status and delay still
        // apply.
        if (script.rawBody)
            answer.body = *script.rawBody;
        answer.delay = script.delay;
        return answer;
    }
    // Reached when no fault, handler or script answers.
    return HttpAnswer::json(QJsonObject{{"error", "no scripted answer"}}, 500);
}

} // namespace cadrix::test
