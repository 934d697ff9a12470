#pragma once

#include <QHashFunctions>
#include <QString>
#include <optional>

namespace cadrix {

// What the user can do on a reminder card. The raw value is also reported as the "action" of the
// "reminder_action" analytics event.
class ReminderAction {
public:
    enum Value { snooze1h, snooze3h, complete };

    constexpr ReminderAction(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    QString rawValue() const;
    static std::optional<ReminderAction> fromRawValue(const QString& raw);

private:
    Value m_value;
};

inline size_t qHash(ReminderAction action, size_t seed = 0) noexcept { return ::qHash(int(action), seed); }

} // namespace cadrix
