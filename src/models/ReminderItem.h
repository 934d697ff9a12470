#pragma once

#include "models/NotificationType.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>

namespace cadrix {

// A pending reminder of an added to-do; it carries the to-do's id, so one to-do has at most one
// reminder. Stored in "pending_reminders.json".
struct ReminderItem {
    QUuid id;
    QString title;
    QString category;
    QString detail;
    QDateTime triggerAt;

    NotificationType notificationType() const { return NotificationType::reminder; }

    // All five keys are required.
    static std::optional<ReminderItem> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    friend bool operator==(const ReminderItem& a, const ReminderItem& b) = default;
};

size_t qHash(const ReminderItem& item, size_t seed = 0) noexcept;

} // namespace cadrix
