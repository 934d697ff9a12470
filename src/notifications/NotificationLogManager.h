#pragma once

#include "notifications/NodeWeightBreakdown.h"

#include <QList>
#include <QString>

namespace cadrix {

// The notification scoring log "notification_logs.md" in the support folder: while the user
// default "showNotificationLogs" is on, every suggestion a generator keeps is appended as one
// Markdown section with its source nodes' weights and the model's score. Only ever appended to.
class NotificationLogManager {
public:
    static inline const QString fileName = QStringLiteral("notification_logs.md");
    static inline const QString showLogsKey = QStringLiteral("showNotificationLogs");

    // One source node of a logged suggestion: its topic, its five signals and (logged) their sum.
    using TopicScoreRow = NodeWeightBreakdown;

    static NotificationLogManager& shared();

    // Whether the log is on (false when the default is absent).
    static bool isEnabled();

    // Append one entry each, when the log is on. `threshold` is the quality score the generator
    // required of the suggestion.
    void logRecommendationNotification(const QString& title, qint64 score, const QList<TopicScoreRow>& rows,
                                       const QString& model, qint64 threshold);
    void logInsightNotification(const QString& title, const QString& kind, qint64 score,
                                const QList<TopicScoreRow>& rows, const QString& model, qint64 threshold);
    // Appends the text to the log, creating it when it does not exist yet; failures are ignored.
    void appendToLog(const QString& text);

    // Makes sure the support folder and an (empty) log file exist, then opens the file with the
    // desktop's default application. Every failure is ignored.
    void openNotificationLog();

    // The first step of openNotificationLog(): the log's path once it exists, or empty on failure.
    static QString ensureLogFile();

    // The text of one entry; `kind` is set for insights.
    static QString entryText(const QString& heading, const QString& time, const QString& model, const QString& title,
                             const QString* kind, qint64 score, const QList<TopicScoreRow>& rows, qint64 threshold);
};

} // namespace cadrix
