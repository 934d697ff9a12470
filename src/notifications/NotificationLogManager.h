#pragma once

#include <QString>

namespace cadrix {

// The notification scoring log "notification_logs.md" in the support folder.
class NotificationLogManager {
public:
    static inline const QString fileName = QStringLiteral("notification_logs.md");

    // Makes sure the support folder and an (empty) log file exist, then opens the file with the
    // desktop's default application. Every failure is ignored.
    void openNotificationLog();

    // The first step of openNotificationLog(): the log's path once it exists, or empty on failure.
    static QString ensureLogFile();
};

} // namespace cadrix
