/*
 * Maps each notification kind to its fixed raw text and back; fromRawValue tries the four cases in
 * order and returns the one whose text matches exactly, or nothing.
 */
#include "models/NotificationType.h"

#include "models/RawValue.h"

namespace cadrix {

QString NotificationType::rawValue() const {
    switch (m_value) {
    case recommendation: return QStringLiteral("recommendation");
    case userGenerated: return QStringLiteral("userGenerated");
    case insight: return QStringLiteral("insight");
    case reminder: return QStringLiteral("reminder");
    }
    return {};
}

std::optional<NotificationType> NotificationType::fromRawValue(const QString& raw) {
    return caseWithRawValue<NotificationType>({recommendation, userGenerated, insight, reminder}, raw);
}

} // namespace cadrix
