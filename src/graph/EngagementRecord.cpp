/*
 * Converts one page's engagement record to and from a JSON object with two keys.
 */
#include "graph/EngagementRecord.h"

#include "platform/Json.h"

namespace cadrix {

std::optional<EngagementRecord> EngagementRecord::fromJson(const QJsonValue& value) {
    json::StrictObject o(value);
    EngagementRecord record;
    record.totalVisits = o.integer(QStringLiteral("totalVisits"));
    record.totalTimeSecs = o.number(QStringLiteral("totalTimeSecs"));
    // Both reads run before the check, and one failed read discards the whole record.
    if (!o.ok())
        return std::nullopt;
    return record;
}

QJsonObject EngagementRecord::toJson() const {
    return QJsonObject{{QStringLiteral("totalVisits"), totalVisits}, {QStringLiteral("totalTimeSecs"), totalTimeSecs}};
}

} // namespace cadrix
