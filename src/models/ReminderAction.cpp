/*
 * Maps each reminder action to its fixed raw text and back; fromRawValue returns the one of the
 * three cases whose text matches exactly, or nothing.
 */
#include "models/ReminderAction.h"

#include "models/RawValue.h"

namespace cadrix {

QString ReminderAction::rawValue() const {
    switch (m_value) {
    case snooze1h: return QStringLiteral("snooze1h");
    case snooze3h: return QStringLiteral("snooze3h");
    case complete: return QStringLiteral("complete");
    }
    return {};
}

std::optional<ReminderAction> ReminderAction::fromRawValue(const QString& raw) {
    return caseWithRawValue<ReminderAction>({snooze1h, snooze3h, complete}, raw);
}

} // namespace cadrix
