#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace cadrix {

// What one model proxy request came to: the cleaned answer, or why there is none.
struct ModelProxyOutcome {
    enum class Kind {
        success,
        bodyNotSerializable, // the body could not be written as JSON; nothing was sent (`error`)
        transportFailed,     // no connection, time-out or cancellation (`error`)
        notHTTP,             // the response was not an HTTP response
        badStatus,           // any status but exactly 200 (`statusCode`, `rawBody`)
        unexpectedShape,     // no text at choices[0].message.content (`statusCode`, `rawBody`)
        noAccessToken,       // no account's token could be had (`error`); nothing was sent
        noBackend,           // no backend URL is set (an offline run); nothing was sent, and the
                             // process says so once, not each caller
    };

    Kind kind = Kind::success;
    QString content;     // success: the cleaned answer text
    QByteArray data;     // success: `content` as UTF-8, for the caller to decode
    QString rawContent;  // success: the answer text exactly as the model gave it
    int statusCode = 0;  // success, badStatus, unexpectedShape
    QByteArray rawBody;  // success, badStatus, unexpectedShape
    QString error;       // bodyNotSerializable, transportFailed, noAccessToken

    bool isSuccess() const { return kind == Kind::success; }

    // The log line of a failed request, `prefix` followed by failureReason(); nothing for a success
    // and for an offline run (which says so once for the whole process).
    std::optional<QString> failureLine(const QString& prefix) const {
        if (isSuccess() || kind == Kind::noBackend)
            return std::nullopt;
        return prefix + failureReason();
    }

    // Why there is no answer, in a few words for a log line ("status 503", "no access token");
    // it names no token and quotes no body.
    QString failureReason() const {
        switch (kind) {
        case Kind::success:
            return QStringLiteral("no failure");
        case Kind::bodyNotSerializable:
            return QStringLiteral("request body not serializable");
        case Kind::transportFailed:
            return QStringLiteral("transport failed: ") + error;
        case Kind::notHTTP:
            return QStringLiteral("not an HTTP response");
        case Kind::badStatus:
            return QStringLiteral("status ") + QString::number(statusCode);
        case Kind::unexpectedShape:
            return QStringLiteral("answer without choices[0].message.content");
        case Kind::noAccessToken:
            return QStringLiteral("no access token");
        case Kind::noBackend:
            return QStringLiteral("no backend URL is set");
        }
        return {};
    }
};

} // namespace cadrix
