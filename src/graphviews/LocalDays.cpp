/*
 * Finds the local calendar day of a moment and caches each day met, keyed by its first
 * millisecond. A later moment in a cached day is answered by a map lookup. startOfDay,
 * startMsOfDay and dayOf all go through find and differ only in which field of the Day they
 * return.
 */
#include "graphviews/LocalDays.h"

namespace cadrix {

QDateTime LocalDays::startOf(QDate day) { return day.startOfDay(Qt::LocalTime); }

const LocalDays::Day* LocalDays::find(const QDateTime& moment) {
    if (!moment.isValid())
        return nullptr;
    const qint64 ms = moment.toMSecsSinceEpoch();
    // upperBound gives the first day starting after ms, so the one before it is the only cached
    // day that can contain ms.
    auto it = m_days.upperBound(ms);
    if (it != m_days.begin()) {
        --it;
        if (ms < it->endMs)
            return &*it;
    }
    // On a cache miss the day's bounds are the local starts of this date and of the next one. A
    // day made 23 or 25 hours long by a clock change gets its true length that way.
    const QDate date = moment.toLocalTime().date();
    const QDateTime start = startOf(date);
    const QDateTime end = startOf(date.addDays(1));
    if (!start.isValid() || !end.isValid())
        return nullptr;
    return &*m_days.insert(start.toMSecsSinceEpoch(), Day{start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch(), date, start});
}

QDateTime LocalDays::startOfDay(const QDateTime& moment) {
    const Day* day = find(moment);
    return day ? day->start : QDateTime();
}

std::optional<qint64> LocalDays::startMsOfDay(const QDateTime& moment) {
    const Day* day = find(moment);
    return day ? std::optional(day->startMs) : std::nullopt;
}

QDate LocalDays::dayOf(const QDateTime& moment) {
    const Day* day = find(moment);
    // Falls back to converting the moment directly when no day could be found or built.
    return day ? day->date : moment.toLocalTime().date();
}

} // namespace cadrix
