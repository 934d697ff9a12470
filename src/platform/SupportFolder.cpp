/*
 * Picks the support folder, a test override or the generic data location plus /Cadrix, and hands
 * it to makePrivateFolder on each call.
 */
#include "platform/SupportFolder.h"

#include "platform/PrivateFiles.h"

#include <QDir>
#include <QStandardPaths>

namespace cadrix {

namespace {
QString& overridePath() {
    static QString path;
    return path;
}
} // namespace

void setSupportFolderOverride(const QString& path) { overridePath() = path; }

QString supportFolder() {
    QString path = overridePath();
    // An empty override, as at start, means the standard location.
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Cadrix");
    makePrivateFolder(path);
    return path;
}

QString supportFilePath(const QString& fileName) { return supportFolder() + QLatin1Char('/') + fileName; }

} // namespace cadrix
