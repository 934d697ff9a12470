/*
 * Reads and writes one insight as a JSON object. fromJson pulls every key through a strict reader
 * that records failures instead of stopping, then keeps the item only if nothing failed. toJson
 * writes the same keys back. qHash covers all eleven fields, the same ones the defaulted equality
 * compares.
 */
#include "models/InsightItem.h"

#include "platform/Json.h"

namespace cadrix {

std::optional<InsightItem> InsightItem::fromJson(const QJsonValue& value) {
    json::StrictObject o(value);
    InsightItem item;
    item.id = o.uuid(QStringLiteral("id"));
    item.title = o.string(QStringLiteral("title"));
    item.detail = o.string(QStringLiteral("detail"));
    item.category = o.string(QStringLiteral("category"));
    // An unknown or missing kind text marks the reader failed, so the whole item is dropped even
    // though the remaining keys are still read.
    const std::optional<InsightKind> kind = InsightKind::fromRawValue(o.string(QStringLiteral("kind")));
    if (kind)
        item.kind = *kind;
    else
        o.fail();
    item.score = o.integer(QStringLiteral("score"));
    item.sourceNodeIDs = o.stringList(QStringLiteral("sourceNodeIDs"));
    item.sourceURLs = o.stringList(QStringLiteral("sourceURLs"));
    item.createdAt = o.date(QStringLiteral("createdAt"));
    item.isDismissed = o.boolean(QStringLiteral("isDismissed"));
    // The only lenient key: when it is absent, it reads as false.
    item.isAcknowledged = o.optionalBoolean(QStringLiteral("isAcknowledged")).value_or(false);
    // A single check after all keys have been read: any failed key above makes the result empty.
    if (!o.ok())
        return std::nullopt;
    return item;
}

QJsonObject InsightItem::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("title"), title},
        {QStringLiteral("detail"), detail},
        {QStringLiteral("category"), category},
        {QStringLiteral("kind"), kind.rawValue()},
        {QStringLiteral("score"), score},
        {QStringLiteral("sourceNodeIDs"), QJsonArray::fromStringList(sourceNodeIDs)},
        {QStringLiteral("sourceURLs"), QJsonArray::fromStringList(sourceURLs)},
        {QStringLiteral("createdAt"), json::toReferenceSeconds(createdAt)},
        {QStringLiteral("isDismissed"), isDismissed},
        {QStringLiteral("isAcknowledged"), isAcknowledged},
    };
}

// Equal items hash alike because this uses exactly the fields that operator== compares.
size_t qHash(const InsightItem& i, size_t seed) noexcept {
    return qHashMulti(seed, i.id, i.title, i.detail, i.category, i.kind, i.score, i.sourceNodeIDs, i.sourceURLs,
                      i.createdAt, i.isDismissed, i.isAcknowledged);
}

} // namespace cadrix
