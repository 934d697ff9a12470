#pragma once

#include <QByteArray>
#include <QString>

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
    };

    Kind kind = Kind::success;
    QString content;     // success: the cleaned answer text
    QByteArray data;     // success: `content` as UTF-8, for the caller to decode
    QString rawContent;  // success: the answer text exactly as the model gave it
    int statusCode = 0;  // success, badStatus, unexpectedShape
    QByteArray rawBody;  // success, badStatus, unexpectedShape
    QString error;       // bodyNotSerializable, transportFailed

    bool isSuccess() const { return kind == Kind::success; }
};

} // namespace cadrix
