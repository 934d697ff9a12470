#pragma once

#include "models/InsightKind.h"
#include "models/NotificationType.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace cadrix {

// One insight about the user's browsing, as generated, stored in "insights.json" and shown as a
// toast card.
struct InsightItem {
    QUuid id;
    QString title;
    QString detail;
    QString category;
    InsightKind kind = InsightKind::rabbitHole;
    qint64 score = 0;
    QStringList sourceNodeIDs;
    QStringList sourceURLs;
    QDateTime createdAt;
    bool isDismissed = false;
    bool isAcknowledged = false;

    NotificationType notificationType() const { return NotificationType::insight; }

    // Every key is required except "isAcknowledged" (false when missing or null); "kind" must be
    // one of the raw values exactly.
    static std::optional<InsightItem> fromJson(const QJsonValue& value);
    // Writes every field, "isAcknowledged" included.
    QJsonObject toJson() const;

    friend bool operator==(const InsightItem& a, const InsightItem& b) = default;
};

size_t qHash(const InsightItem& item, size_t seed = 0) noexcept;

} // namespace cadrix
