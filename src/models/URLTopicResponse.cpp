/*
 * Reads and writes the model's answer about one page. The four text keys are strict and checked
 * first. "relatedTopics" is decoded apart from the strict object, so a bad list only empties that
 * field.
 */
#include "models/URLTopicResponse.h"

#include "platform/Json.h"

namespace cadrix {

std::optional<URLTopicResponse> URLTopicResponse::fromJson(const QJsonValue& value) {
    json::StrictObject o(value);
    URLTopicResponse response;
    response.url = o.string(QStringLiteral("url"));
    response.primaryTopic = o.string(QStringLiteral("primaryTopic"));
    response.category = o.string(QStringLiteral("category"));
    response.title = o.string(QStringLiteral("title"));
    // The check comes before "relatedTopics" is read, so that key can never be the reason an
    // answer is refused.
    if (!o.ok())
        return std::nullopt;
    // decodeArray gives nullopt for anything but an array of texts, for example a single string,
    // and value_or turns that into an empty list.
    response.relatedTopics = json::decodeArray<QString>(o.object().value(QStringLiteral("relatedTopics")), json::stringValue)
                                 .value_or(QStringList());
    return response;
}

QJsonObject URLTopicResponse::toJson() const {
    return QJsonObject{
        {QStringLiteral("url"), url},
        {QStringLiteral("primaryTopic"), primaryTopic},
        {QStringLiteral("category"), category},
        {QStringLiteral("title"), title},
        {QStringLiteral("relatedTopics"), QJsonArray::fromStringList(relatedTopics)},
    };
}

} // namespace cadrix
