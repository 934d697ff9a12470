/*
 * Tests the turning of dated history entries into per-day browsing sessions, the month grid, the
 * rolling visit statistics and the controller that builds sessions off the calling thread. Each
 * data-driven test pairs a `_data` slot, which fills table rows, with a slot that fetches one row
 * and compares. Most cases pin the local time zone first, since day boundaries and daylight-saving
 * shifts decide which entries share a session. `ManualBuilds` replaces the controller's builder so
 * a test can finish builds by hand and in any order, to check which result the controller keeps.
 */
#include "DayViewTesting.h"
#include "TestClock.h"
#include "graphviews/BrowsingSession.h"
#include "graphviews/RollingSessionStats.h"
#include "graphviews/SessionCalendar.h"
#include "graphviews/SessionGraphController.h"

#include <QPromise>
#include <QSignalSpy>
#include <QtTest>

using namespace cadrix;
using test::dayEntry;
using test::localTime;

// Registers the entry list with the meta-type system so it can serve as a `QTest` data column and
// be read back by `QFETCH`.
Q_DECLARE_METATYPE(QList<cadrix::HistoryEntry>)

namespace {

// Turns sessions into strings that a row can compare at once: the session's local start time, then
// the last URL path segment of each entry in session order.
QStringList describe(const QList<BrowsingSession>& sessions) {
    QStringList out;
    for (const BrowsingSession& s : sessions) {
        QStringList pages;
        for (const HistoryEntry& e : s.entries)
            pages << e.url().section('/', -1);
        out << s.date.toLocalTime().toString("yyyy-MM-dd hh:mm") + " " + pages.join(',');
    }
    return out;
}

// Makes one session per total, each a day earlier than the one before, so the list runs newest
// first. The first entry carries the total and the second carries zero, so a session's
// `visitTotal()` equals the total given, as the tone checks expect.
QList<BrowsingSession> sessionsWithTotals(const QList<qint64>& totals) {
    QList<BrowsingSession> sessions;
    QDate day(2026, 5, 31);
    for (qint64 total : totals) {
        const QDateTime noon(day, QTime(12, 0));
        sessions << test::sessionOf({dayEntry("a.com", noon, total, 0, "a"), dayEntry("b.com", noon, 0, 0, "b")});
        day = day.addDays(-1);
    }
    return sessions;
}

// Session builds the test finishes by hand, in any order.
struct ManualBuilds {
    // Index `i` holds the promise and input of the `i`-th builder call, which is the order the
    // controller asked for builds.
    QList<std::shared_ptr<QPromise<QList<BrowsingSession>>>> pending;
    QList<QList<HistoryEntry>> inputs;

    // The lambda captures `this`, so this object must outlive the controller. Each test declares
    // it before the view, so it is destroyed after the view.
    SessionGraphController::Builder builder() {
        return [this](QList<HistoryEntry> entries) {
            auto promise = std::make_shared<QPromise<QList<BrowsingSession>>>();
            promise->start();
            pending << promise;
            inputs << entries;
            return promise->future();
        };
    }
    // Builds the sessions from that call's recorded input and completes the future. Until then the
    // controller sees the build as still running.
    void finish(int build) {
        pending[build]->addResult(buildSessions(inputs[build]));
        pending[build]->finish();
    }
};

} // namespace

class TestDaySessions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test::pinTimeZone("Europe/Berlin"); }
    // Re-pins before every test because `dayThatSkipsMidnightStartsAtItsFirstMoment` switches
    // zones. Without this, later tests would run in that zone.
    void init() { test::pinTimeZone("Europe/Berlin"); }

    void sessions_data() {
        QTest::addColumn<QList<HistoryEntry>>("entries");
        QTest::addColumn<QStringList>("expected");

        const QDateTime morning = localTime(2026, 6, 10, 9, 0);
        // A session needs at least two entries on one day, so a lone entry yields an empty list.
        QTest::newRow("one entry gives none") << QList<HistoryEntry>{dayEntry("a.com", morning)} << QStringList{};
        QTest::newRow("two entries of one day give one, in input order")
            << QList<HistoryEntry>{dayEntry("a.com", localTime(2026, 6, 10, 22, 0), 1, 0, "late"),
                                   dayEntry("b.com", morning, 1, 0, "early")}
            << QStringList{"2026-06-10 00:00 late,early"};
        // The 23:59 entry is alone on its day and is dropped. The two entries after midnight form
        // the only session, kept in input order (0:01 before 0:00).
        QTest::newRow("midnight splits days")
            << QList<HistoryEntry>{dayEntry("a.com", localTime(2026, 6, 10, 23, 59), 1, 0, "a"),
                                   dayEntry("a.com", localTime(2026, 6, 11, 0, 1), 1, 0, "b"),
                                   dayEntry("a.com", localTime(2026, 6, 11, 0, 0), 1, 0, "c")}
            << QStringList{"2026-06-11 00:00 b,c"};
        // The middle day holds only `e`, so it has no session. The other two days come out newest
        // first, whatever the input order.
        QTest::newRow("newest day first")
            << QList<HistoryEntry>{dayEntry("a.com", localTime(2026, 6, 1, 8), 1, 0, "a"),
                                   dayEntry("a.com", localTime(2026, 6, 3, 8), 1, 0, "b"),
                                   dayEntry("a.com", localTime(2026, 6, 1, 9), 1, 0, "c"),
                                   dayEntry("a.com", localTime(2026, 6, 3, 9), 1, 0, "d"),
                                   dayEntry("a.com", localTime(2026, 6, 2, 9), 1, 0, "e")}
            << QStringList{"2026-06-03 00:00 b,d", "2026-06-01 00:00 a,c"};
        // 29 March has 23 hours: 00:30 and 23:30 lie 22 hours apart, on one day.
        QTest::newRow("spring-forward day")
            << QList<HistoryEntry>{dayEntry("a.com", localTime(2026, 3, 29, 0, 30), 1, 0, "a"),
                                   dayEntry("a.com", localTime(2026, 3, 29, 23, 30), 1, 0, "b"),
                                   dayEntry("a.com", localTime(2026, 3, 30, 0, 10), 1, 0, "c"),
                                   dayEntry("a.com", localTime(2026, 3, 30, 0, 20), 1, 0, "d")}
            << QStringList{"2026-03-30 00:00 c,d", "2026-03-29 00:00 a,b"};
        // 25 October has 25 hours: 23:30 is still that day.
        QTest::newRow("fall-back day")
            << QList<HistoryEntry>{dayEntry("a.com", localTime(2026, 10, 25, 0, 30), 1, 0, "a"),
                                   dayEntry("a.com", localTime(2026, 10, 25, 23, 30), 1, 0, "b"),
                                   dayEntry("a.com", localTime(2026, 10, 26, 0, 30), 1, 0, "c")}
            << QStringList{"2026-10-25 00:00 a,b"};
    }
    // Besides the description, checks that session ids are pairwise distinct: the set would shrink
    // if any two matched.
    void sessions() {
        QFETCH(QList<HistoryEntry>, entries);
        QFETCH(QStringList, expected);
        const QList<BrowsingSession> sessions = buildSessions(entries);
        QCOMPARE(describe(sessions), expected);
        QSet<QUuid> ids;
        for (const BrowsingSession& s : sessions)
            ids.insert(s.id);
        QCOMPARE(ids.size(), sessions.size());
    }

    // Grouping keeps days with a single entry, unlike session building, and keys each group by
    // that day's local midnight.
    void groupingKeysAreDayStarts() {
        const auto groups = groupEntriesByDay({dayEntry("a.com", localTime(2026, 6, 10, 23, 59)),
                                               dayEntry("a.com", localTime(2026, 6, 11, 0, 1))});
        QCOMPARE(groups.size(), 2);
        QVERIFY(groups.contains(localTime(2026, 6, 10, 0)));
        QVERIFY(groups.contains(localTime(2026, 6, 11, 0)));
        QVERIFY(groupEntriesByDay({}).isEmpty());
    }

    void dayThatSkipsMidnightStartsAtItsFirstMoment() {
        test::pinTimeZone("America/Santiago");
        // On 6 September 2026 Santiago's clocks jump from 00:00 to 01:00.
        const QList<BrowsingSession> sessions = buildSessions(
            {dayEntry("a.com", localTime(2026, 9, 6, 1, 30)), dayEntry("b.com", localTime(2026, 9, 6, 20, 0)),
             dayEntry("c.com", localTime(2026, 9, 5, 23, 30))});
        // The previous day's 23:30 entry stands alone and is dropped.
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions[0].date.toLocalTime().date(), QDate(2026, 9, 6));
        QCOMPARE(sessions[0].date.toLocalTime().time(), QTime(1, 0));
        // Expresses the expected start as one hour past 23:00 of the day before. This fixes the
        // instant without asking `localTime` to resolve a midnight that does not exist.
        QCOMPARE(sessions[0].date, localTime(2026, 9, 5, 23, 0).addSecs(3600));
    }

    void monthGrid_data() {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("leading");
        QTest::addColumn<int>("days");
        // `leading` counts the blank slots before the first day, so a Sunday start gives 0 and a
        // Saturday start gives 6.
        QTest::newRow("starts on Sunday") << QDate(2026, 2, 1) << 0 << 28;
        QTest::newRow("starts on Saturday") << QDate(2026, 8, 1) << 6 << 31;
        QTest::newRow("spring-forward month") << QDate(2026, 3, 1) << 0 << 31;
        // Here the month starts on a Tuesday: slots 2 to 30 hold days 1 to 29, and the other 13 of
        // the 42 slots are empty.
        QTest::newRow("leap February") << QDate(2028, 2, 1) << 2 << 29;
    }
    void monthGrid() {
        QFETCH(QDate, month);
        QFETCH(int, leading);
        QFETCH(int, days);
        const QList<std::optional<QDate>> grid =
            SessionCalendar::calendarDays(SessionCalendar::startOfMonth(month.addDays(14).startOfDay()));
        // Six rows of seven slots, whatever the month's length.
        QCOMPARE(grid.size(), 42);
        for (int i = 0; i < 42; ++i) {
            const bool isDay = i >= leading && i < leading + days;
            QCOMPARE(grid[i].has_value(), isDay);
            if (isDay)
                QCOMPARE(*grid[i], month.addDays(i - leading));
        }
        // An invalid date-time gives no grid at all rather than 42 empty slots.
        QVERIFY(SessionCalendar::calendarDays(QDateTime()).isEmpty());
    }

    void monthStepping() {
        const QDateTime march = SessionCalendar::startOfMonth(localTime(2026, 3, 29, 15, 0));
        QCOMPARE(march, localTime(2026, 3, 1, 0));
        QCOMPARE(SessionCalendar::addMonths(march, 1), localTime(2026, 4, 1, 0));
        // Stepping back from January crosses into the previous year.
        QCOMPARE(SessionCalendar::addMonths(localTime(2026, 1, 1, 0), -1), localTime(2025, 12, 1, 0));
        QCOMPARE(SessionCalendar::monthTitle(march), QLocale().toString(QDate(2026, 3, 1), "MMMM yyyy"));
    }

    void dayColours_data() {
        QTest::addColumn<QList<qint64>>("totals"); // newest first
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("deviation");
        QTest::addColumn<QString>("tones"); // one letter per total: h(igh), l(ow), u(sual)

        // With no sessions the stats fall back to a mean of 10 and a deviation of 1.
        QTest::newRow("no sessions") << QList<qint64>{} << 10.0 << 1.0 << "";
        QTest::newRow("one session") << QList<qint64>{42} << 42.0 << 1.0 << "u";
        // The deviation is the population form, sqrt((10² + 10²) / 2) = 10. The bounds 10 and 30
        // count as usual, so both ends are inclusive.
        QTest::newRow("10 and 30 lie on the bounds") << QList<qint64>{10, 30} << 20.0 << 10.0 << "uu";
        // Variance (3·100 + 900) / 4 = 300. 50 exceeds 20 + 17.32, so it is high.
        QTest::newRow("10 10 10 50") << QList<qint64>{10, 10, 10, 50} << 20.0 << std::sqrt(300.0) << "uuuh";
        // Mean 82 / 5 = 16.4 and variance (207.36 + 4·12.96) / 5 = 51.84, so the deviation is 7.2.
        // 2 falls below 9.2, so it is low.
        QTest::newRow("2 20 20 20 20") << QList<qint64>{2, 20, 20, 20, 20} << 16.4 << 7.2 << "luuuu";
        QTest::newRow("equal totals keep a deviation of 1") << QList<qint64>{5, 5, 5} << 5.0 << 1.0 << "uuu";
        // The eleventh and twelfth sessions are older than the ten newest: they change nothing.
        QTest::newRow("only the ten newest count")
            << QList<qint64>{10, 30, 10, 30, 10, 30, 10, 30, 10, 30, 1000, 0} << 20.0 << 10.0 << "uuuuuuuuuuhl";
    }
    void dayColours() {
        QFETCH(QList<qint64>, totals);
        QFETCH(double, mean);
        QFETCH(double, deviation);
        QFETCH(QString, tones);
        const QList<BrowsingSession> sessions = sessionsWithTotals(totals);
        const RollingSessionStats stats = RollingSessionStats::of(sessions);
        QVERIFY2(qAbs(stats.mean - mean) < 1e-9, qPrintable(QString::number(stats.mean)));
        QVERIFY2(qAbs(stats.stdDev - deviation) < 1e-9, qPrintable(QString::number(stats.stdDev)));
        QString seen;
        for (const BrowsingSession& s : sessions) {
            // Passing `false` asks for the tone of an unselected day. The final check shows that
            // `true` gives `selected` whatever the value.
            switch (stats.tone(double(s.visitTotal()), false)) {
            case RollingSessionStats::Tone::high: seen += 'h'; break;
            case RollingSessionStats::Tone::low: seen += 'l'; break;
            case RollingSessionStats::Tone::usual: seen += 'u'; break;
            case RollingSessionStats::Tone::selected: seen += 's'; break;
            }
        }
        QCOMPARE(seen, tones);
        QCOMPARE(stats.tone(1e9, true), RollingSessionStats::Tone::selected);
    }

    void firstResultSelectsNewestSession() {
        // The fixed clock decides the displayed month, so the expected month does not depend on
        // when the test runs.
        test::TestClock clock(localTime(2026, 6, 20, 12, 0));
        SessionGraphController view(clock);
        QCOMPARE(view.displayedMonth(), localTime(2026, 6, 1, 0));
        QCOMPARE(view.content(), SessionGraphController::Content::loading);
        view.setEntries({dayEntry("a.com", localTime(2026, 5, 2, 9), 3, 0, "a"), dayEntry("b.com", localTime(2026, 5, 2, 10), 1, 0, "b"),
                         dayEntry("a.com", localTime(2026, 5, 9, 9), 1, 0, "c"), dayEntry("b.com", localTime(2026, 5, 9, 10), 1, 0, "d")});
        // Building runs asynchronously, so `QTRY_COMPARE` keeps polling and processing events
        // until the calendar appears.
        QTRY_COMPARE(view.content(), SessionGraphController::Content::calendar);
        QCOMPARE(view.sessions().size(), 2);
        QCOMPARE(view.selectedDay(), QDate(2026, 5, 9));
        QCOMPARE(view.selectedSession()->id, view.sessions().first().id);
        // The month shown stays the current one.
        QCOMPARE(view.displayedMonth(), localTime(2026, 6, 1, 0));
        // The session on that day sums its entries' totals: 3 + 1 = 4.
        QCOMPARE(view.sessionOn(QDate(2026, 5, 2))->visitTotal(), 4);
        QVERIFY(!view.sessionOn(QDate(2026, 5, 3)));

        // A day without a session is selected and empties the detail.
        view.selectDay(QDate(2026, 5, 3), view.sessionOn(QDate(2026, 5, 3)));
        QCOMPARE(view.selectedDay(), QDate(2026, 5, 3));
        QVERIFY(!view.selectedSession());
        view.changeMonth(-1);
        QCOMPARE(view.displayedMonth(), localTime(2026, 5, 1, 0));
        // Changing month leaves the selected day untouched.
        QCOMPARE(view.selectedDay(), QDate(2026, 5, 3));
    }

    void noDayOfTwoPagesShowsEmpty() {
        test::TestClock clock;
        SessionGraphController view(clock);
        view.setEntries({dayEntry("a.com", localTime(2026, 5, 2, 9)), dayEntry("a.com", localTime(2026, 5, 3, 9))});
        // Each day has only one entry, so no session forms and the controller reports empty
        // instead of calendar.
        QTRY_COMPARE(view.content(), SessionGraphController::Content::empty);
        QVERIFY(!view.selectedDay());
        QVERIFY(!view.selectedSession());
    }

    void sameCountDoesNotRebuild() {
        test::TestClock clock;
        ManualBuilds builds;
        SessionGraphController view(clock, builds.builder());
        const QList<HistoryEntry> two{dayEntry("a.com", localTime(2026, 5, 2, 9), 1, 0, "a"),
                                      dayEntry("a.com", localTime(2026, 5, 2, 10), 1, 0, "b")};
        view.setEntries(two);
        builds.finish(0);
        QTRY_VERIFY(view.sessionsReady());
        const QUuid selected = view.selectedSession()->id;

        QList<HistoryEntry> sameCount = two;
        sameCount[1] = dayEntry("a.com", localTime(2026, 5, 4, 10), 1, 0, "c");
        view.setEntries(sameCount);
        // The second call had as many entries as the first, so no build was requested even though
        // one entry changed.
        QCOMPARE(builds.pending.size(), 1);
        QVERIFY(view.sessionsReady());

        // A rebuild that adds to the selected day keeps the session as it was when selected.
        view.setEntries(two + QList<HistoryEntry>{dayEntry("a.com", localTime(2026, 5, 2, 11), 1, 0, "d")});
        // A different entry count starts a new build, and content returns to loading until it
        // completes.
        QCOMPARE(builds.pending.size(), 2);
        QCOMPARE(view.content(), SessionGraphController::Content::loading);
        builds.finish(1);
        QTRY_VERIFY(view.sessionsReady());
        QCOMPARE(view.sessions().first().entries.size(), 3);
        QCOMPARE(view.selectedSession()->id, selected);
        QCOMPARE(view.selectedSession()->entries.size(), 2);
    }

    void newestBuildWins() {
        test::TestClock clock;
        ManualBuilds builds;
        SessionGraphController view(clock, builds.builder());
        const QList<HistoryEntry> older{dayEntry("a.com", localTime(2026, 5, 2, 9), 1, 0, "a"),
                                        dayEntry("a.com", localTime(2026, 5, 2, 10), 1, 0, "b")};
        const QList<HistoryEntry> newer = older + QList<HistoryEntry>{dayEntry("a.com", localTime(2026, 5, 7, 9), 1, 0, "c"),
                                                                      dayEntry("a.com", localTime(2026, 5, 7, 10), 1, 0, "d")};
        view.setEntries(older);
        view.setEntries(newer);
        // The spy starts after both `setEntries` calls, so it counts only the signals that
        // finishing the builds causes.
        QSignalSpy changes(&view, &SessionGraphController::sessionsChanged);
        builds.finish(1);
        QTRY_VERIFY(view.sessionsReady());
        QCOMPARE(view.sessions().size(), 2);
        // Build 0 holds only the older entries and would give one session if it were applied.
        builds.finish(0); // the older build ends last
        // Gives the event loop time to deliver the late result, so the following checks would see
        // it if it were taken.
        QTest::qWait(20);
        QCOMPARE(view.sessions().size(), 2);
        QCOMPARE(changes.count(), 1);
    }

    void domainPanelOpensAndCloses() {
        test::TestClock clock;
        SessionGraphController view(clock);
        QSignalSpy changes(&view, &SessionGraphController::domainPanelChanged);
        view.openDomainPanel("a.com", QDate(2026, 5, 2));
        QCOMPARE(view.insightDomain(), QString("a.com"));
        QCOMPARE(view.insightDomainDay(), QDate(2026, 5, 2));
        view.closeDomainPanel();
        QVERIFY(!view.insightDomain());
        QVERIFY(!view.insightDomainDay());
        // Opening and closing each emit one change signal.
        QCOMPARE(changes.count(), 2);
    }
};

// Runs the tests under a non-GUI application object. The `.moc` include supplies the meta-object
// code for the `Q_OBJECT` class defined in this file.
QTEST_GUILESS_MAIN(TestDaySessions)
#include "tst_daysessions.moc"
