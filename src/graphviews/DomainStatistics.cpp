/*
 * Computes one domain's statistics for a period in a single pass over all entries, placing each
 * entry by its last visit into the period, the window before it, or neither. It then groups the
 * period's entries by local day for the daily series and sorts them for the top pages. The
 * remaining functions format the results for display: trend text, time text and category label.
 * They also size the bars of the chart. All of them are pure, depending only on their arguments
 * and the struct's fields.
 */
#include "graphviews/DomainStatistics.h"

#include "graphviews/BrowsingSession.h"
#include "graphviews/LocalDays.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace cadrix {

namespace {
// An invalid start or end of a day falls back to the current time instead of leaving an unusable
// bound.
QDateTime orNow(const QDateTime& date, const QDateTime& now) { return date.isValid() ? date : now; }
} // namespace

DomainStatistics DomainStatistics::compute(const QString& domain, const QList<HistoryEntry>& entries,
                                           std::optional<QDate> selectedDay, const QDateTime& now,
                                           const QHash<QString, BrowsingCategory>& categoryMap) {
    DomainStatistics stats;
    stats.domain = domain;
    stats.selectedDay = selectedDay;
    const QDateTime localNow = now.toLocalTime();
    // A selected day spans [its local midnight, the next day's local midnight). Otherwise the
    // period is the 30 days up to now, with now excluded as the end.
    if (selectedDay) {
        stats.periodStart = orNow(LocalDays::startOf(*selectedDay), localNow);
        stats.periodEnd = orNow(LocalDays::startOf(selectedDay->addDays(1)), localNow);
    } else {
        stats.periodStart = orNow(localNow.addDays(-periodDays), localNow);
        stats.periodEnd = localNow;
    }
    // The prior window always runs from 60 days before now up to periodStart. With a selected day
    // more than 60 days back it is empty, and the trend finds no earlier visits.
    stats.priorStart = orNow(localNow.addDays(-2 * periodDays), localNow);
    stats.category = categoryMap.value(domain, BrowsingCategory::other);

    for (const HistoryEntry& entry : entries) {
        if (entry.domain() != domain)
            continue;
        // Only an entry's last visit decides where it belongs: all its visits and time count in
        // that one window.
        if (entry.lastVisit() >= stats.periodStart && entry.lastVisit() < stats.periodEnd) {
            stats.periodEntries.append(entry);
            stats.visitTotal += entry.visitCount();
            stats.timeTotal += entry.timeOnPage();
        } else if (entry.lastVisit() >= stats.priorStart && entry.lastVisit() < stats.periodStart) {
            ++stats.priorEntryCount;
            stats.priorVisitTotal += entry.visitCount();
        }
    }

    const QHash<QDateTime, QList<HistoryEntry>> days = groupEntriesByDay(stats.periodEntries);
    stats.activeDays = int(days.size());
    if (!days.isEmpty())
        stats.pagesPerDay = double(stats.periodEntries.size()) / double(days.size());
    for (auto it = days.constBegin(); it != days.constEnd(); ++it) {
        qint64 count = 0;
        for (const HistoryEntry& entry : it.value())
            count += entry.visitCount();
        stats.dailySeries.append({it.key(), count});
    }
    // The grouping hash has no order, so the series is sorted oldest first.
    std::stable_sort(stats.dailySeries.begin(), stats.dailySeries.end(),
                     [](const DayCount& a, const DayCount& b) { return a.date < b.date; });

    stats.topPages = stats.periodEntries;
    // The stable sort by descending visit count keeps the input order among ties before the list
    // is cut to the first 8.
    std::stable_sort(stats.topPages.begin(), stats.topPages.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return a.visitCount() > b.visitCount(); });
    if (stats.topPages.size() > topPageLimit)
        stats.topPages.resize(topPageLimit);
    return stats;
}

DomainStatistics::Trend DomainStatistics::trendFor(qint64 visits, std::optional<qint64> priorVisits) {
    // A prior count of zero or less reads as "New", the same as no prior entries at all.
    if (!priorVisits || *priorVisits <= 0)
        return {QStringLiteral("New"), TrendTone::fresh};
    const double ratio = double(visits) / double(*priorVisits);
    // For example, 30 visits against 10 give a ratio of 3.0, which prints "↑ 3.0×". A ratio of 0.5
    // prints "↓ 0.5×", and a ratio of 1.2 prints "→ Stable".
    if (ratio >= 1.5)
        return {QString::asprintf("\u2191 %.1f\u00D7", ratio), TrendTone::up};
    if (ratio <= 0.67)
        return {QString::asprintf("\u2193 %.1f\u00D7", ratio), TrendTone::down};
    return {QStringLiteral("\u2192 Stable"), TrendTone::stable};
}

std::optional<QString> DomainStatistics::timeTextFor(double seconds) {
    // Written as a negated test so that NaN, like anything under 60 seconds, gives nothing.
    if (!(seconds >= 60.0))
        return std::nullopt;
    // The clamp to 1e15 keeps the conversion to qint64 in range for huge totals. Truncation drops
    // partial seconds.
    const qint64 s = qint64(std::trunc(std::min(seconds, 1e15)));
    const qint64 minutes = s / 60;
    if (s < 3600)
        return QStringLiteral("%1m").arg(minutes);
    const qint64 hours = s / 3600;
    // For example, 7500 s gives 125 minutes, 2 hours and a remainder of 5, so "2h 5m". 7230 s
    // leaves a remainder of 0, so "2h". 2700 s is under an hour, so "45m".
    const qint64 rest = minutes - (minutes / 60) * 60;
    if (rest < 1)
        return QStringLiteral("%1h").arg(hours);
    return QStringLiteral("%1h %2m").arg(hours).arg(rest);
}

QString DomainStatistics::categoryLabel() const {
    // Splits on single spaces; empty words from doubled spaces are kept unchanged, so join
    // restores the original spacing.
    QStringList words = category.rawValue().split(QLatin1Char(' '));
    for (QString& word : words)
        if (!word.isEmpty())
            word[0] = word[0].toUpper();
    return words.join(QLatin1Char(' '));
}

double DomainStatistics::barWidth(double width) const {
    // Treating an empty series as one column avoids a division by zero. For example, width 100
    // with 5 days gives (100 − 2·4) ÷ 5 = 18.4; the result is never below 3.
    const double columns = double(std::max<qsizetype>(dailySeries.size(), 1));
    return std::max((width - barSpacing * (columns - 1)) / columns, barMinWidth);
}

QList<double> DomainStatistics::barHeights() const {
    qint64 busiest = 0;
    for (const DayCount& day : dailySeries)
        busiest = std::max(busiest, day.count);
    QList<double> heights;
    heights.reserve(dailySeries.size());
    for (const DayCount& day : dailySeries) {
        // For example, with a busiest day of 20, a day of 5 gets 0.25 × 36 = 9. A day of 1 gets
        // 1.8, which is raised to the 3 minimum.
        const double share = busiest > 0 ? double(day.count) / double(busiest) : 0.0;
        heights.append(std::max(share * barMaxHeight, barMinHeight));
    }
    return heights;
}

} // namespace cadrix
