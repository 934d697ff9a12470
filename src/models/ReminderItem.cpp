/*
 * Reads and writes a pending reminder as a JSON object of five keys, and hashes it over the same
 * five fields the defaulted equality compares, so equal reminders hash alike.
 */
#include "models/ReminderItem.h"

#include "platform/Json.h"

namespace cadrix {

std::optional<ReminderItem> ReminderItem::fromJson(const QJsonValue& value) {
    json::StrictObject o(value);
    ReminderItem item;
    item.id = o.uuid(QStringLiteral("id"));
    item.title = o.string(QStringLiteral("title"));
    item.category = o.string(QStringLiteral("category"));
    item.detail = o.string(QStringLiteral("detail"));
    item.triggerAt = o.date(QStringLiteral("triggerAt"));
    // ok() is checked once, after all five reads, so the item comes back only when the strict
    // object reports no failure for any of them.
    if (!o.ok())
        return std::nullopt;
    return item;
}

QJsonObject ReminderItem::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("title"), title},
        {QStringLiteral("category"), category},
        {QStringLiteral("detail"), detail},
        {QStringLiteral("triggerAt"), json::toReferenceSeconds(triggerAt)},
    };
}

size_t qHash(const ReminderItem& i, size_t seed) noexcept {
    return qHashMulti(seed, i.id, i.title, i.category, i.detail, i.triggerAt);
}

} // namespace cadrix
