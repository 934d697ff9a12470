#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace cadrix::json {

// Seconds between 1970-01-01 and 2001-01-01 00:00:00 UTC, the origin of every date in our JSON.
inline constexpr qint64 kReferenceEpochOffset = 978307200;

double toReferenceSeconds(const QDateTime& date);
QDateTime fromReferenceSeconds(double seconds);

// Upper-case canonical text without braces.
QString uuidText(const QUuid& uuid);

QByteArray compact(const QJsonObject& object);
QByteArray compact(const QJsonArray& array);

// Writers of compact JSON text, byte for byte what compact() writes for the same value, for
// encoders of many records that would otherwise build a JSON object per record.
void appendString(QByteArray& out, const QString& text);
void appendNumber(QByteArray& out, double value);
void appendInteger(QByteArray& out, qint64 value);

// Strict reads of one JSON object. Every accessor that meets a missing required key or a value of
// another type marks the object as failed and returns an empty value; the caller checks ok() once
// at the end. Optional accessors accept an absent key or null, and still fail on another type.
// Numbers must fit the type they decode into: integers accept only whole numbers within the 64-bit
// range (3.5 and 1e19 fail), dates only seconds that 64-bit milliseconds can hold.
class StrictObject {
public:
    explicit StrictObject(const QJsonValue& value);

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }
    bool has(const QString& key) const { return m_object.contains(key); }
    const QJsonObject& object() const { return m_object; }

    QString string(const QString& key);
    qint64 integer(const QString& key);
    double number(const QString& key);
    bool boolean(const QString& key);
    QDateTime date(const QString& key);
    QUuid uuid(const QString& key);
    QStringList stringList(const QString& key);
    QJsonObject objectValue(const QString& key);
    QJsonArray array(const QString& key);
    QJsonValue value(const QString& key);

    std::optional<QString> optionalString(const QString& key);
    std::optional<qint64> optionalInteger(const QString& key);
    std::optional<double> optionalNumber(const QString& key);
    std::optional<bool> optionalBoolean(const QString& key);
    std::optional<QDateTime> optionalDate(const QString& key);

private:
    QJsonValue required(const QString& key);
    QJsonObject m_object;
    bool m_ok = true;
};

// Strict single values, usable for array elements and map values.
std::optional<qint64> integerValue(const QJsonValue& value);
std::optional<QDateTime> dateValue(const QJsonValue& value);
std::optional<QString> stringValue(const QJsonValue& value);

// Decodes every element with `decode` (QJsonValue -> std::optional<T>); one failure fails the whole
// array.
template <typename T, typename Decode>
std::optional<QList<T>> decodeArray(const QJsonValue& value, Decode decode) {
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<T> out;
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        std::optional<T> item = decode(element);
        if (!item)
            return std::nullopt;
        out.append(std::move(*item));
    }
    return out;
}

template <typename T, typename Encode>
QJsonArray encodeArray(const QList<T>& items, Encode encode) {
    QJsonArray array;
    for (const T& item : items)
        array.append(encode(item));
    return array;
}

// Parses bytes as one JSON document; nullopt when they are not valid JSON.
std::optional<QJsonDocument> parse(const QByteArray& bytes);

} // namespace cadrix::json
