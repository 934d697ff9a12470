/*
 * Splits history entries by the local calendar day of their last visit and turns each day that has
 * two or more entries into a session. groupEntriesByDay buckets entries under millisecond day
 * starts and then converts each key once to a local date-time. buildSessions gives each such day a
 * new UUID and orders the sessions newest first.
 */
#include "graphviews/BrowsingSession.h"

#include "graphviews/LocalDays.h"

#include <algorithm>

namespace cadrix {

qint64 BrowsingSession::visitTotal() const {
    qint64 total = 0;
    for (const HistoryEntry& entry : entries)
        total += entry.visitCount();
    return total;
}

QHash<QDateTime, QList<HistoryEntry>> groupEntriesByDay(const QList<HistoryEntry>& entries) {
    // Keyed by the day's first millisecond while grouping: hashing local date-times is slow.
    LocalDays days;
    QHash<qint64, QList<HistoryEntry>> byStart;
    for (const HistoryEntry& entry : entries) {
        // An entry whose last visit yields no day start is left out of every group.
        if (const std::optional<qint64> day = days.startMsOfDay(entry.lastVisit()))
            byStart[*day].append(entry);
    }
    QHash<QDateTime, QList<HistoryEntry>> groups;
    groups.reserve(byStart.size());
    for (auto it = byStart.begin(); it != byStart.end(); ++it)
        groups.insert(days.startOfDay(QDateTime::fromMSecsSinceEpoch(it.key(), Qt::UTC)), std::move(it.value()));
    return groups;
}

QList<BrowsingSession> buildSessions(const QList<HistoryEntry>& entries) {
    const QHash<QDateTime, QList<HistoryEntry>> groups = groupEntriesByDay(entries);
    QList<BrowsingSession> sessions;
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it)
        if (it->size() > 1)
            sessions.append(BrowsingSession{QUuid::createUuid(), it.key(), it.value()});
    // Hash iteration has no set order, so this sort alone fixes the newest-first order; each day
    // appears once.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const BrowsingSession& a, const BrowsingSession& b) { return a.date > b.date; });
    return sessions;
}

} // namespace cadrix
