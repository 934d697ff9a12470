#include "models/NotificationType.h"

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
    for (NotificationType type : {recommendation, userGenerated, insight, reminder})
        if (type.rawValue() == raw)
            return type;
    return std::nullopt;
}

} // namespace cadrix
