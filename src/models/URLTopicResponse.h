#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTypeInfo>
#include <optional>

namespace cadrix {

// The model's answer about one page; also the value stored in the page-topic cache.
struct URLTopicResponse {
    QString url;
    QString primaryTopic;
    QStringList relatedTopics;
    QString category;
    QString title;

    // "url", "primaryTopic", "category" and "title" are required texts. "relatedTopics" is lenient:
    // anything but an array of texts reads as an empty list.
    static std::optional<URLTopicResponse> fromJson(const QJsonValue& value);
    // Writes all five keys; "relatedTopics" always as an array.
    QJsonObject toJson() const;

    friend bool operator==(const URLTopicResponse& a, const URLTopicResponse& b) = default;
};

} // namespace cadrix

// An answer moves by plain memory copy (its members do), so a list of answers grows in place.
Q_DECLARE_TYPEINFO(cadrix::URLTopicResponse, Q_RELOCATABLE_TYPE);
