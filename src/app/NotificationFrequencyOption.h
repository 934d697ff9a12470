#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

namespace cadrix {

// The notification frequency the settings screen offers; stored under "notificationFrequency" as
// its raw value (the case name). Nothing else reads the choice yet.
class NotificationFrequencyOption {
public:
    enum Value { minimal, balanced, frequent };

    constexpr NotificationFrequencyOption(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    QString rawValue() const;
    // The card's title and its one-line description.
    QString label() const;
    QString detail() const;

    static std::optional<NotificationFrequencyOption> fromRawValue(const QString& raw);
    static QList<NotificationFrequencyOption> allCases();

private:
    Value m_value;
};

inline size_t qHash(NotificationFrequencyOption option, size_t seed = 0) noexcept {
    return ::qHash(int(option), seed);
}

} // namespace cadrix
