#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <optional>

namespace cadrix {

// The head of an answer, as far as it has come.
struct HttpHead {
    // Absent for an answer that is not HTTP (or none yet).
    std::optional<int> status;
    // The length the server announced, if it did.
    std::optional<qint64> contentLength;

    // No HTTP status at all, or one in the 200s.
    bool isSuccess() const { return !status || (*status >= 200 && *status < 300); }
};

// Whether `text` can stand in a header line as it is: no control character but a tab (a line break
// would end the line and begin another of the sender's choosing).
inline bool isHeaderSafe(QByteArrayView text) {
    for (const char c : text) {
        const auto byte = uchar(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f)
            return false;
    }
    return true;
}

} // namespace cadrix
