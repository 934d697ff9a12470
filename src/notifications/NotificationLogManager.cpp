#include "notifications/NotificationLogManager.h"

#include "platform/SupportFolder.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace cadrix {

QString NotificationLogManager::ensureLogFile() {
    const QString path = supportFilePath(fileName);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return {};
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
    }
    return path;
}

void NotificationLogManager::openNotificationLog() {
    const QString path = ensureLogFile();
    if (!path.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace cadrix
