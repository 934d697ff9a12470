/*
 * Maps each of the three frequency cases to its stored raw string, its card title and its card
 * description. fromRawValue goes back from the stored string by searching allCases.
 */
#include "app/NotificationFrequencyOption.h"

#include "models/RawValue.h"

namespace cadrix {

QString NotificationFrequencyOption::rawValue() const {
    switch (m_value) {
    case minimal: return QStringLiteral("minimal");
    case balanced: return QStringLiteral("balanced");
    case frequent: return QStringLiteral("frequent");
    }
    // Each switch's fallback is reached only for a value outside the enum and gives an empty
    // string.
    return {};
}

QString NotificationFrequencyOption::label() const {
    switch (m_value) {
    case minimal: return QStringLiteral("Minimal");
    case balanced: return QStringLiteral("Balanced");
    case frequent: return QStringLiteral("Frequent");
    }
    return {};
}

QString NotificationFrequencyOption::detail() const {
    switch (m_value) {
    case minimal: return QStringLiteral("high-signal alerts");
    case balanced: return QStringLiteral("A steady mix");
    case frequent: return QStringLiteral("Get annoyed");
    }
    return {};
}

std::optional<NotificationFrequencyOption> NotificationFrequencyOption::fromRawValue(const QString& raw) {
    // The lookup covers exactly the cases listed in allCases, so a new case must be added there as
    // well for its stored value to be read back.
    return caseWithRawValue<NotificationFrequencyOption>(allCases(), raw);
}

QList<NotificationFrequencyOption> NotificationFrequencyOption::allCases() { return {minimal, balanced, frequent}; }

} // namespace cadrix
