#pragma once

#include "models/BrowsingCategory.h"
#include "models/HistoryEntry.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace cadrix {

// What the domain statistics panel shows of one domain: a period (one selected day, or the last 30
// days) with its visits, pages, time and active days, the trend against the 30 days before, the
// visits of each active day and the most visited pages. Computed from the whole list of entries in
// the local calendar; pure.
struct DomainStatistics {
    static constexpr int periodDays = 30;
    static constexpr int topPageLimit = 8;
    static constexpr double barMaxHeight = 36.0;
    static constexpr double barMinHeight = 3.0;
    static constexpr double barSpacing = 2.0;
    static constexpr double barMinWidth = 3.0;

    struct DayCount {
        QDateTime date; // start of the day
        qint64 count = 0;
    };

    enum class TrendTone { up, down, stable, fresh };
    struct Trend {
        QString text;
        TrendTone tone;
    };

    QString domain;
    std::optional<QDate> selectedDay;
    QDateTime periodStart;
    QDateTime periodEnd; // exclusive
    QDateTime priorStart;
    QList<HistoryEntry> periodEntries; // input order
    qint64 visitTotal = 0;
    qint64 priorVisitTotal = 0;
    qsizetype priorEntryCount = 0;
    double timeTotal = 0.0;
    int activeDays = 0;
    double pagesPerDay = 0.0;
    QList<DayCount> dailySeries; // oldest first
    QList<HistoryEntry> topPages;
    BrowsingCategory category = BrowsingCategory::other;

    // `domain` is compared with each entry's domain exactly; a domain missing from the map is `other`.
    static DomainStatistics compute(const QString& domain, const QList<HistoryEntry>& entries,
                                    std::optional<QDate> selectedDay, const QDateTime& now,
                                    const QHash<QString, BrowsingCategory>& categoryMap);

    // Against the 30 days before; meaningful without a selected day.
    Trend trend() const { return trendFor(visitTotal, priorEntryCount > 0 ? std::optional(priorVisitTotal) : std::nullopt); }
    // "↑ 3.0×" at a ratio of 1.5 or more, "↓ 0.3×" at 0.67 or less, "→ Stable" between, "New" without
    // earlier visits.
    static Trend trendFor(qint64 visits, std::optional<qint64> priorVisits);

    std::optional<QString> timeText() const { return timeTextFor(timeTotal); }
    // "45m", "2h", "2h 5m"; nothing under a minute.
    static std::optional<QString> timeTextFor(double seconds);

    // "Technology": the raw value with each word capitalised.
    QString categoryLabel() const;

    // The width of each bar of a chart `width` wide.
    double barWidth(double width) const;
    // One height per day of the series: its share of the busiest day's count of 36, at least 3
    // (every bar is 3 high when the busiest day has no visits).
    QList<double> barHeights() const;
};

} // namespace cadrix
