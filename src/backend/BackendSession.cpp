/*
 * Decodes the backend's user and session records and writes a session back as JSON for storage. An
 * answer's expiry is set on this machine's clock from expires_in. toJson writes that local moment
 * as expires_at, so reading the stored form back with Source::stored keeps the same end time
 * rather than restarting the count.
 */
#include "backend/BackendSession.h"

#include "backend/HttpHead.h"
#include "platform/Json.h"

namespace cadrix {

namespace {
// A metadata map may be absent or null; any other type than an object fails the record.
bool isOptionalObject(const QJsonValue& value) { return value.isUndefined() || value.isNull() || value.isObject(); }
} // namespace

std::optional<BackendUser> BackendUser::fromJson(const QJsonObject& object) {
    const std::optional<QString> idText = json::stringValue(object.value(QStringLiteral("id")));
    // A missing id and a text that is not a UUID both give a null QUuid, which the check below
    // refuses.
    const QUuid id = idText ? QUuid::fromString(*idText) : QUuid();
    if (id.isNull() || !isOptionalObject(object.value(QStringLiteral("app_metadata"))) ||
        !isOptionalObject(object.value(QStringLiteral("user_metadata"))))
        return std::nullopt;
    // The whole record is kept so the metadata accessors and toJson can read it later.
    return BackendUser{id, object};
}

std::optional<BackendSession> BackendSession::fromJson(const QJsonObject& object, const QDateTime& now, Source source) {
    json::StrictObject o(object);
    BackendSession session;
    session.accessToken = o.string(QStringLiteral("access_token"));
    session.refreshToken = o.string(QStringLiteral("refresh_token"));
    session.tokenType = o.optionalString(QStringLiteral("token_type")).value_or(QStringLiteral("bearer"));
    const std::optional<qint64> expiresIn = o.optionalInteger(QStringLiteral("expires_in"));
    const std::optional<qint64> expiresAt = o.optionalInteger(QStringLiteral("expires_at"));
    const std::optional<BackendUser> user = BackendUser::fromJson(o.objectValue(QStringLiteral("user")));
    // The access token goes into every request's head: one with a line break in it is no token.
    if (!o.ok() || !user || session.accessToken.isEmpty() || !isHeaderSafe(session.accessToken.toUtf8()) ||
        session.refreshToken.isEmpty() || (!expiresIn && !expiresAt))
        return std::nullopt;
    session.expiresIn = expiresIn.value_or(0);
    // Example: an answer at 12:00 with expires_in 3600 ends at 13:00 here, whatever the server's
    // expires_at says; a stored record saved at 12:00 and loaded at 12:40 keeps its written 13:00.
    const bool fromLength = expiresIn && (source == Source::answer || !expiresAt);
    session.expiresAt = fromLength ? now.addSecs(*expiresIn) : QDateTime::fromSecsSinceEpoch(*expiresAt, Qt::UTC);
    if (!session.expiresAt.isValid())
        return std::nullopt; // an expiry beyond any date
    session.user = *user;
    return session;
}

QJsonObject BackendSession::toJson() const {
    return {
        {QStringLiteral("access_token"), accessToken},
        {QStringLiteral("token_type"), tokenType},
        {QStringLiteral("expires_in"), expiresIn},
        {QStringLiteral("expires_at"), expiresAt.toSecsSinceEpoch()},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("user"), user.raw},
    };
}

bool BackendSession::expiresWithin(qint64 margin, const QDateTime& now) const {
    // secsTo is negative once expiresAt has passed, so an expired session counts too; with margin
    // 60, one ending in 30 seconds gives 30 ≤ 60.
    return now.secsTo(expiresAt) <= margin;
}

} // namespace cadrix
