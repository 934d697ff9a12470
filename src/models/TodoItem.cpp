/*
 * Reads and writes a stored to-do as a JSON object and hashes it. fromJson reads every key through
 * one strict object and rejects the whole item if any required read fails. toJson writes all ten
 * keys back, and the hash covers the same ten fields as the defaulted equality.
 */
#include "models/TodoItem.h"

#include "platform/Json.h"

namespace cadrix {

std::optional<TodoItem> TodoItem::fromJson(const QJsonValue& value) {
    json::StrictObject o(value);
    TodoItem item;
    item.id = o.uuid(QStringLiteral("id"));
    item.title = o.string(QStringLiteral("title"));
    item.detail = o.string(QStringLiteral("detail"));
    item.category = o.string(QStringLiteral("category"));
    item.sourceNodeIDs = o.stringList(QStringLiteral("sourceNodeIDs"));
    item.sourceURLs = o.stringList(QStringLiteral("sourceURLs"));
    // Only "score" is optional: when it is missing or null, a to-do reads with the default of 7
    // instead of being rejected.
    item.score = o.optionalInteger(QStringLiteral("score")).value_or(kDefaultScore);
    item.createdAt = o.date(QStringLiteral("createdAt"));
    item.isCompleted = o.boolean(QStringLiteral("isCompleted"));
    item.isDismissed = o.boolean(QStringLiteral("isDismissed"));
    // A single failed required read anywhere, for example a non-boolean "isDismissed", discards
    // the whole to-do.
    if (!o.ok())
        return std::nullopt;
    return item;
}

QJsonObject TodoItem::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("title"), title},
        {QStringLiteral("detail"), detail},
        {QStringLiteral("category"), category},
        {QStringLiteral("sourceNodeIDs"), QJsonArray::fromStringList(sourceNodeIDs)},
        {QStringLiteral("sourceURLs"), QJsonArray::fromStringList(sourceURLs)},
        {QStringLiteral("score"), score},
        {QStringLiteral("createdAt"), json::toReferenceSeconds(createdAt)},
        {QStringLiteral("isCompleted"), isCompleted},
        {QStringLiteral("isDismissed"), isDismissed},
    };
}

size_t qHash(const TodoItem& i, size_t seed) noexcept {
    return qHashMulti(seed, i.id, i.title, i.detail, i.category, i.sourceNodeIDs, i.sourceURLs, i.score, i.createdAt,
                      i.isCompleted, i.isDismissed);
}

} // namespace cadrix
