#include "history/BookmarkService.h"

#include "platform/Json.h"
#include "platform/SupportFolder.h"

#include <QFile>

namespace cadrix {

namespace {
QSet<QString> readBookmarks(const QString& path) {
    QFile file(path);
    const std::optional<QJsonDocument> document = file.open(QIODevice::ReadOnly) ? json::parse(file.readAll()) : std::nullopt;
    if (!document || !document->isArray())
        return {};
    const std::optional<QStringList> urls = json::decodeArray<QString>(document->array(), json::stringValue);
    return urls ? QSet<QString>(urls->cbegin(), urls->cend()) : QSet<QString>();
}
} // namespace

BookmarkService& BookmarkService::shared() {
    static BookmarkService* const instance = new BookmarkService();
    return *instance;
}

BookmarkService::BookmarkService(QObject* parent)
    : QObject(parent), m_bookmarkedURLs(readBookmarks(supportFilePath(QStringLiteral("bookmarks.json")))) {}

} // namespace cadrix
