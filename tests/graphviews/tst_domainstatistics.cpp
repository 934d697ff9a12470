/*
 * Tests for the domain statistics the panel shows: the trend text and tone from visits against an
 * earlier count, the period, totals and daily series computed over the last 30 days or one chosen
 * day, the top pages' order and limit, the time text, the bar sizes, and the category lookup.
 * Berlin time is pinned so day edges and the March clock change fall where the expected values
 * assume.
 */
#include "DayViewTesting.h"
#include "graphviews/DomainStatistics.h"

#include <QtTest>

using namespace cadrix;
using test::dayEntry;
using test::localTime;

// Declared so these types can serve as QTest data columns.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(cadrix::DomainStatistics::TrendTone)

namespace {
using Tone = DomainStatistics::TrendTone;

// The last path segment of each entry's URL, that is the name given to dayEntry, in list order.
QStringList pageNames(const QList<HistoryEntry>& entries) {
    QStringList names;
    for (const HistoryEntry& e : entries)
        names << e.url().section('/', -1);
    return names;
}
} // namespace

class TestDomainStatistics : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test::pinTimeZone("Europe/Berlin"); }

    void trend_data() {
        QTest::addColumn<qint64>("visits");
        QTest::addColumn<std::optional<qint64>>("prior");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Tone>("tone");
        // The ratio is visits over prior, shown to one decimal: 1.5 or more is up, 0.67 or less is
        // down, and anything between is stable. 3 against 9 gives 0.33, shown as 0.3, and 67
        // against 100 is down even though it is shown as 0.7.
        QTest::newRow("9 against 3") << qint64(9) << std::optional<qint64>(3) << "↑ 3.0×" << Tone::up;
        QTest::newRow("3 against 9") << qint64(3) << std::optional<qint64>(9) << "↓ 0.3×" << Tone::down;
        QTest::newRow("10 against 9") << qint64(10) << std::optional<qint64>(9) << "→ Stable" << Tone::stable;
        QTest::newRow("exactly 1.5 is up") << qint64(3) << std::optional<qint64>(2) << "↑ 1.5×" << Tone::up;
        QTest::newRow("just under 1.5 is stable") << qint64(149) << std::optional<qint64>(100) << "→ Stable" << Tone::stable;
        QTest::newRow("exactly 0.67 is down") << qint64(67) << std::optional<qint64>(100) << "↓ 0.7×" << Tone::down;
        QTest::newRow("just over 0.67 is stable") << qint64(68) << std::optional<qint64>(100) << "→ Stable" << Tone::stable;
        QTest::newRow("nothing now, some before") << qint64(0) << std::optional<qint64>(4) << "↓ 0.0×" << Tone::down;
        // No prior count, or a prior count of zero, gives "New" and no ratio.
        QTest::newRow("no earlier entries") << qint64(5) << std::optional<qint64>() << "New" << Tone::fresh;
        QTest::newRow("earlier entries without visits") << qint64(5) << std::optional<qint64>(0) << "New" << Tone::fresh;
    }
    void trend() {
        QFETCH(qint64, visits);
        QFETCH(std::optional<qint64>, prior);
        QFETCH(QString, text);
        QFETCH(Tone, tone);
        const DomainStatistics::Trend trend = DomainStatistics::trendFor(visits, prior);
        QCOMPARE(trend.text, text);
        QCOMPARE(trend.tone, tone);
    }

    void rollingPeriod() {
        const QDateTime now = localTime(2026, 6, 30, 15, 0);
        // The window runs from now minus 30 days, included, to now, left out; the earlier window
        // starts 30 days before that. "A.com" does not match, so the domain match is
        // case-sensitive.
        const QList<HistoryEntry> entries{
            dayEntry("a.com", now.addDays(-30), 2, 0, "at-start"),            // inside: the start counts
            dayEntry("a.com", now.addDays(-30).addSecs(-1), 3, 0, "before"),  // the earlier window
            dayEntry("a.com", now, 50, 0, "at-end"),                          // outside: the end does not
            dayEntry("a.com", now.addDays(-60), 1, 0, "prior-start"),         // the earlier window's start
            dayEntry("a.com", now.addDays(-61), 99, 0, "too-old"),
            dayEntry("b.com", now.addDays(-1), 70, 0, "other-domain"),
            dayEntry("A.com", now.addDays(-1), 70, 0, "other-case"),
            dayEntry("a.com", now.addDays(-1), 4, 0, "yesterday"),
            dayEntry("a.com", now.addDays(-1).addSecs(60), 0, 0, "yesterday-again"),
        };
        const DomainStatistics stats = DomainStatistics::compute("a.com", entries, std::nullopt, now, {});
        QCOMPARE(stats.periodStart, now.addDays(-30));
        QCOMPARE(stats.periodEnd, now);
        QCOMPARE(pageNames(stats.periodEntries), (QStringList{"at-start", "yesterday", "yesterday-again"}));
        // Current visits are 2 + 4 + 0 = 6, earlier ones 3 + 1 = 4, and 6 / 4 = 1.5, which counts
        // as up.
        QCOMPARE(stats.visitTotal, 6);
        QCOMPARE(stats.priorVisitTotal, 4);
        QCOMPARE(stats.trend().text, QString("↑ 1.5×"));
        QCOMPARE(stats.activeDays, 2);
        // Three entries on two active days, May 31 and June 29: 3 / 2 = 1.5 pages per day.
        QCOMPARE(stats.pagesPerDay, 1.5);
        QCOMPARE(stats.dailySeries.size(), 2);
        QCOMPARE(stats.dailySeries[0].date, localTime(2026, 5, 31, 0));
        QCOMPARE(stats.dailySeries[0].count, 2);
        QCOMPARE(stats.dailySeries[1].count, 4);
        // Sorted by visits, 4, 2 and 0.
        QCOMPARE(pageNames(stats.topPages), (QStringList{"yesterday", "at-start", "yesterday-again"}));
    }

    void selectedDayPeriod() {
        const QDateTime now = localTime(2026, 6, 30, 15, 0);
        const QList<HistoryEntry> entries{
            dayEntry("a.com", localTime(2026, 3, 29, 0, 0), 1, 30, "day-start"),
            dayEntry("a.com", localTime(2026, 3, 29, 23, 59), 2, 40, "day-end"),
            dayEntry("a.com", localTime(2026, 3, 30, 0, 0), 5, 0, "next-day"),
            dayEntry("a.com", localTime(2026, 3, 28, 23, 59), 5, 0, "previous-day"),
        };
        // 29 March 2026 is when Berlin's clocks change, so a chosen day's period runs from its
        // local midnight to the next one.
        const DomainStatistics stats = DomainStatistics::compute("a.com", entries, QDate(2026, 3, 29), now, {});
        // The day of the clock change is 23 hours long.
        QCOMPARE(stats.periodStart, localTime(2026, 3, 29, 0));
        QCOMPARE(stats.periodEnd, localTime(2026, 3, 30, 0));
        QCOMPARE(stats.periodStart.secsTo(stats.periodEnd), 23 * 3600);
        QCOMPARE(pageNames(stats.periodEntries), (QStringList{"day-start", "day-end"}));
        QCOMPARE(stats.visitTotal, 3);
        // The fourth dayEntry values, 30 and 40, add up to 70 seconds, which shows as "1m".
        QCOMPARE(stats.timeText(), std::optional<QString>("1m"));
    }

    void topPagesKeepOrderOfEqualCountsAndStopAtEight() {
        const QDateTime now = localTime(2026, 6, 30, 15, 0);
        QList<HistoryEntry> entries;
        // Ten entries an hour apart, all with one visit except p5 with nine.
        for (int i = 0; i < 10; ++i)
            entries << dayEntry("a.com", now.addSecs(-3600 * (i + 1)), i == 5 ? 9 : 1, 0, QString("p%1").arg(i));
        const DomainStatistics stats = DomainStatistics::compute("a.com", entries, std::nullopt, now, {});
        // p5 leads; the equal counts keep their input order, and the list stops at eight, so p8
        // and p9 are dropped.
        QCOMPARE(pageNames(stats.topPages), (QStringList{"p5", "p0", "p1", "p2", "p3", "p4", "p6", "p7"}));
    }

    void timeText_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<std::optional<QString>>("text");
        // Under a minute, or not a number, gives no text. Minutes round down (2700.5 gives 45m,
        // 3599 gives 59m), and whole hours leave off "0m".
        QTest::newRow("59.9 s") << 59.9 << std::optional<QString>();
        QTest::newRow("60 s") << 60.0 << std::optional<QString>("1m");
        QTest::newRow("45 min") << 2700.5 << std::optional<QString>("45m");
        QTest::newRow("3599 s") << 3599.0 << std::optional<QString>("59m");
        QTest::newRow("3600 s") << 3600.0 << std::optional<QString>("1h");
        QTest::newRow("3660 s") << 3660.0 << std::optional<QString>("1h 1m");
        QTest::newRow("2h 5m") << 7500.0 << std::optional<QString>("2h 5m");
        QTest::newRow("not a number") << std::nan("") << std::optional<QString>();
    }
    void timeText() {
        QFETCH(double, seconds);
        QFETCH(std::optional<QString>, text);
        QCOMPARE(DomainStatistics::timeTextFor(seconds), text);
    }

    void bars() {
        const QDateTime now = localTime(2026, 6, 30, 15, 0);
        QList<HistoryEntry> zeroDays{dayEntry("a.com", now.addDays(-1), 0, 0, "a"), dayEntry("a.com", now.addDays(-2), 0, 0, "b")};
        const DomainStatistics zero = DomainStatistics::compute("a.com", zeroDays, std::nullopt, now, {});
        // Days with no visits still get bars 3 high.
        QCOMPARE(zero.barHeights(), (QList<double>{3.0, 3.0}));

        QList<HistoryEntry> mixed{dayEntry("a.com", now.addDays(-3), 10, 0, "a"), dayEntry("a.com", now.addDays(-2), 0, 0, "b"),
                                  dayEntry("a.com", now.addDays(-1), 5, 0, "c")};
        const DomainStatistics stats = DomainStatistics::compute("a.com", mixed, std::nullopt, now, {});
        // Bars scale to the busiest day: 10 gives 36, 5 gives 18 and 0 gives the minimum 3. Three
        // bars in 304 are 100 wide each, and in 8 they are held at 3.
        QCOMPARE(stats.barHeights(), (QList<double>{36.0, 3.0, 18.0}));
        QCOMPARE(stats.barWidth(304.0), 100.0);
        QCOMPARE(stats.barWidth(8.0), 3.0);

        // A domain with no entries has no daily series, a bar width equal to the whole width, and
        // 0 pages per day.
        const DomainStatistics none = DomainStatistics::compute("none.com", mixed, std::nullopt, now, {});
        QVERIFY(none.dailySeries.isEmpty());
        QCOMPARE(none.barWidth(100.0), 100.0);
        QCOMPARE(none.pagesPerDay, 0.0);
    }

    void category() {
        // The category comes from the given domain map; a domain missing from it falls back to
        // other.
        const DomainStatistics known = DomainStatistics::compute("a.com", {}, std::nullopt, QDateTime::currentDateTime(),
                                                                 {{"a.com", BrowsingCategory::technology}});
        QCOMPARE(known.category, BrowsingCategory::technology);
        QCOMPARE(known.categoryLabel(), QString("Technology"));
        const DomainStatistics unknown = DomainStatistics::compute("b.com", {}, std::nullopt, QDateTime::currentDateTime(),
                                                                   {{"a.com", BrowsingCategory::technology}});
        QCOMPARE(unknown.category, BrowsingCategory::other);
        QCOMPARE(unknown.categoryLabel(), QString("Other"));
    }
};

// QTEST_GUILESS_MAIN, since these tests use no widgets.
QTEST_GUILESS_MAIN(TestDomainStatistics)
#include "tst_domainstatistics.moc"
