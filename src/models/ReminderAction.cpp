#include "models/ReminderAction.h"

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
    for (ReminderAction action : {snooze1h, snooze3h, complete})
        if (action.rawValue() == raw)
            return action;
    return std::nullopt;
}

} // namespace cadrix
