#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace cadrix {

// The backend's user record, as far as the application reads it.
struct BackendUser {
    QUuid id;
    QJsonObject raw; // the whole record as the backend sent it

    // Set by the backend; `is_root_admin` lives here.
    QJsonObject appMetadata() const { return raw.value(QStringLiteral("app_metadata")).toObject(); }
    // Set by the user; `username` lives here.
    QJsonObject userMetadata() const { return raw.value(QStringLiteral("user_metadata")).toObject(); }

    // Decodes a user record; nullopt when `id` is missing or not a UUID, or a metadata map is
    // present but not an object.
    static std::optional<BackendUser> fromJson(const QJsonObject& object);
};

// A signed-in session of the hosted backend: the access token authorises requests until
// `expiresAt`; the single-use refresh token buys the next session. Secret: never logged.
struct BackendSession {
    QString accessToken;
    QString tokenType;
    qint64 expiresIn = 0;
    // On this machine's clock: the server's own `expires_at` is on the server's clock, which may be
    // hours off.
    QDateTime expiresAt;
    QString refreshToken;
    BackendUser user;

    // Where a session's JSON comes from.
    enum class Source {
        // The backend's answer, which arrived at `now`: the session expires `expires_in` seconds
        // after that (the server's `expires_at` only when `expires_in` is missing).
        answer,
        // Our stored form, whose `expires_at` was written on this machine's clock.
        stored,
    };
    // Decodes a session. Nullopt when a token, the expiry or the user is missing, the expiry is no
    // date, or the access token holds a control character.
    static std::optional<BackendSession> fromJson(const QJsonObject& object, const QDateTime& now, Source source);
    QJsonObject toJson() const;

    // Whether the session has expired at `now` or expires within `margin` seconds.
    bool expiresWithin(qint64 margin, const QDateTime& now) const;
};

} // namespace cadrix
