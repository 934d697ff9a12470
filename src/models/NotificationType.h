#pragma once

#include <QHashFunctions>
#include <QString>
#include <optional>

namespace cadrix {

// The kind of a toast card. The raw value is reported as the "type" of the "notification_shown"
// analytics event.
class NotificationType {
public:
    enum Value { recommendation, userGenerated, insight, reminder };

    constexpr NotificationType(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    QString rawValue() const;
    static std::optional<NotificationType> fromRawValue(const QString& raw);

private:
    Value m_value;
};

inline size_t qHash(NotificationType type, size_t seed = 0) noexcept { return ::qHash(int(type), seed); }

} // namespace cadrix
