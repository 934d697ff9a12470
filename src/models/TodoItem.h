#pragma once

#include "models/NotificationType.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace cadrix {

// One to-do recommendation, as generated, stored in "todos.json" and shown as a toast card.
struct TodoItem {
    // The score of a stored to-do that has none.
    static constexpr qint64 kDefaultScore = 7;

    QUuid id;
    QString title;
    QString detail;
    QString category;
    QStringList sourceNodeIDs;
    QStringList sourceURLs;
    qint64 score = kDefaultScore;
    QDateTime createdAt;
    bool isCompleted = false;
    bool isDismissed = false;

    NotificationType notificationType() const { return NotificationType::recommendation; }

    // Every key is required except "score" (7 when missing or null).
    static std::optional<TodoItem> fromJson(const QJsonValue& value);
    // Writes every field, "score" included.
    QJsonObject toJson() const;

    friend bool operator==(const TodoItem& a, const TodoItem& b) = default;
};

size_t qHash(const TodoItem& item, size_t seed = 0) noexcept;

} // namespace cadrix
