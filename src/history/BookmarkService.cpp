/*
 * Loads the bookmarked URLs once from the support folder's JSON file into a set that the service
 * keeps.
 */
#include "history/BookmarkService.h"

#include "platform/Json.h"
#include "platform/JsonStore.h"
#include "platform/SupportFolder.h"

namespace cadrix {

namespace {
// A missing file, text that does not parse, a non-array or any non-text element gives an empty
// set, and duplicate URLs collapse into one.
QSet<QString> readBookmarks(const QString& path) {
    // Read without blocking: a named pipe in the file's place counts as missing.
    const std::optional<QByteArray> bytes = JsonStore(path).readBytes();
    const std::optional<QJsonDocument> document = bytes ? json::parse(*bytes) : std::nullopt;
    if (!document || !document->isArray())
        return {};
    const std::optional<QStringList> urls = json::decodeArray<QString>(document->array(), json::stringValue);
    return urls ? QSet<QString>(urls->cbegin(), urls->cend()) : QSet<QString>();
}
} // namespace

BookmarkService& BookmarkService::shared() {
    // The instance is created on the first call and never deleted.
    static BookmarkService* const instance = new BookmarkService();
    return *instance;
}

BookmarkService::BookmarkService(QObject* parent)
    : QObject(parent), m_bookmarkedURLs(readBookmarks(supportFilePath(QStringLiteral("bookmarks.json")))) {}

} // namespace cadrix
