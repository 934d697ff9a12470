#pragma once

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

} // namespace cadrix
