#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QTypeInfo>
#include <optional>

namespace cadrix {

// One URL visited on one local calendar day. A plain value: built once by the history readers and
// never changed; it has no stored form.
struct HistoryEntry {
    QString id;
    QString url;
    QString title;
    QString domain;
    QDateTime lastVisit;
    qint64 visitCount = 0;
    double timeOnPage = 0.0;
    std::optional<QString> freebaseMID;

    // The id of a visit: url + "_" + start of the local day containing `visit` (seconds since 1970,
    // shortest round-trip decimal, always with a fraction).
    static QString makeId(const QString& url, const QDateTime& visit);
    // Seconds since 1970 of the start of the local calendar day containing `visit`.
    static double localDayStart(const QDateTime& visit);
    // Shortest decimal text that reads back to `value`, always carrying a fraction ("1700000000.0").
    static QString shortestDecimal(double value);

    friend bool operator==(const HistoryEntry& a, const HistoryEntry& b) = default;
};

size_t qHash(const HistoryEntry& entry, size_t seed = 0) noexcept;

} // namespace cadrix

// Every member moves by plain memory copy, so large lists of entries grow in place.
Q_DECLARE_TYPEINFO(cadrix::HistoryEntry, Q_RELOCATABLE_TYPE);
