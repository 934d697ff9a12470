#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <optional>

namespace cadrix {

// How much the user used one page URL: visits and seconds added up over extractions. Kept per
// browser by the topic service; read by the graph build and by edge resolution.
struct EngagementRecord {
    qint64 totalVisits = 0;
    double totalTimeSecs = 0.0;

    // Both keys are required; "totalVisits" must be a whole number.
    static std::optional<EngagementRecord> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    friend bool operator==(const EngagementRecord&, const EngagementRecord&) = default;
};

} // namespace cadrix
