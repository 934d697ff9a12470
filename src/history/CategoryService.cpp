/*
 * Builds the process-wide map of web domains to browsing categories: the first call to shared()
 * creates the one instance, whose constructor reads "domain_categories.json" from the support
 * folder, parses it and keeps the resulting hash for the rest of the process. Nothing here writes
 * the map after construction.
 */
#include "history/CategoryService.h"

#include "platform/Json.h"
#include "platform/JsonStore.h"
#include "platform/SupportFolder.h"

namespace cadrix {

namespace {
QHash<QString, BrowsingCategory> readCategoryMap(const QString& path) {
    // Read without blocking: a named pipe in the file's place counts as missing.
    const std::optional<QByteArray> bytes = JsonStore(path).readBytes();
    const std::optional<QJsonDocument> document = bytes ? json::parse(*bytes) : std::nullopt;
    if (!document || !document->isObject())
        return {};
    QHash<QString, BrowsingCategory> map;
    const QJsonObject object = document->object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it->isString())
            return {};
        if (const std::optional<BrowsingCategory> category = BrowsingCategory::fromRawValue(it->toString()))
            map.insert(it.key(), *category);
    }
    return map;
}
} // namespace

CategoryService& CategoryService::shared() {
    // A function-local static is initialised once, even when several threads make the first call
    // together. The instance is never deleted, so the reference that shared() returns stays valid
    // until the process ends.
    static CategoryService* const instance = new CategoryService();
    return *instance;
}

CategoryService::CategoryService(QObject* parent)
    : QObject(parent), m_categoryMap(readCategoryMap(supportFilePath(QStringLiteral("domain_categories.json")))) {}

} // namespace cadrix
