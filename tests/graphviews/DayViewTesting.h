#pragma once

#include "graphviews/BrowsingSession.h"
#include "models/HistoryEntry.h"

#include <QDateTime>
#include <ctime>

namespace cadrix::test {

// Pins the process's local time zone. Berlin moves its clocks on 2026-03-29 (02:00 → 03:00) and on
// 2026-10-25 (03:00 → 02:00); Santiago skips midnight on 2026-09-06 (00:00 → 01:00).
inline void pinTimeZone(const char* zone) {
    qputenv("TZ", zone);
    tzset();
}

// A local wall-clock moment of the pinned zone.
inline QDateTime localTime(int year, int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

// An entry of `domain` visited at `visit`; the URL is made unique by `page`.
inline HistoryEntry dayEntry(const QString& domain, const QDateTime& visit, qint64 visits = 1, double seconds = 0.0,
                             const QString& page = QStringLiteral("p"), const QString& title = {}) {
    const QString url = QStringLiteral("https://") + domain + QStringLiteral("/") + page;
    const QDateTime utc = visit.toUTC();
    return HistoryEntry{HistoryEntry::makeId(url, utc), url, title, domain, utc, visits, seconds, std::nullopt};
}

// A session of the given entries on the day of the first one.
inline BrowsingSession sessionOf(const QList<HistoryEntry>& entries) {
    return BrowsingSession{QUuid::createUuid(), entries.first().lastVisit().toLocalTime().date().startOfDay(), entries};
}

} // namespace cadrix::test
