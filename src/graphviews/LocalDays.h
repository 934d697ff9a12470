#pragma once

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <optional>

namespace cadrix {

// The local calendar day of moments, remembered per day: a moment inside a day met before costs a
// map look-up instead of a time-zone conversion. One object per task; not shared between threads.
class LocalDays {
public:
    // The start of the local day containing `moment` (its first moment when a time change skips
    // midnight); an invalid date for an invalid moment.
    QDateTime startOfDay(const QDateTime& moment);
    QDate dayOf(const QDateTime& moment);
    // The same start in milliseconds since 1970; nullopt for an invalid moment.
    std::optional<qint64> startMsOfDay(const QDateTime& moment);

    // The first moment of `day` in local time.
    static QDateTime startOf(QDate day);

private:
    struct Day {
        qint64 startMs;
        qint64 endMs;
        QDate date;
        QDateTime start;
    };
    const Day* find(const QDateTime& moment);

    QMap<qint64, Day> m_days; // by the day's first millisecond since 1970
};

} // namespace cadrix
