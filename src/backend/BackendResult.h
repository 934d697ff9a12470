#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace cadrix {

// A failed backend operation, with a description fit for a log line (never a token or a key).
struct BackendError {
    QString description;
};

// The value of a backend operation, or the error that ended it.
template <typename T>
class BackendResult {
public:
    BackendResult(T value) : m_value(std::move(value)) {}
    BackendResult(BackendError error) : m_error(std::move(error.description)) {}

    bool ok() const { return m_value.has_value(); }
    const T& value() const { return *m_value; }
    // The failure's description; empty on success.
    const QString& error() const { return m_error; }

private:
    std::optional<T> m_value;
    QString m_error;
};

} // namespace cadrix
