#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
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
