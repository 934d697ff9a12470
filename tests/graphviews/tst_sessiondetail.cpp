/*
 * Tests SessionDetailController: its static formatters for counts, date and summary input, its
 * state line built from a build gate of two closures, how long the graph offer lasts, and the
 * summary answers from an injected coroutine. Fixture owns the flags, the test clock and a request
 * log, and the controller's closures read them through this. A test therefore sets the flags and
 * then calls setSession or buildingChanged to have them read. Summary answers arrive only when the
 * test clock is advanced.
 */
#include "DayViewTesting.h"
#include "TestClock.h"
#include "graphviews/SessionDetailController.h"

#include <QSignalSpy>
#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;
using test::dayEntry;
using test::localTime;
using State = SessionDetailController::StateLine;

namespace {

// The seven-day build as the detail sees it, and a summary service that answers after a delay of
// the test clock, with the first domain as the tag.
struct Fixture {
    // Read by the BuildGate closures each time the controller consults the gate.
    bool building = false;
    bool builtToday = false;
    test::TestClock clock;
    // Each entry holds the domains, a "|" separator, then the pages, so tests can count requests
    // and tell them apart.
    QList<QStringList> requests;
    // Read when a request starts sleeping, so changing it between two setSession calls gives each
    // request its own wait.
    std::chrono::milliseconds delay = 1s;
    SessionDetailController detail{
        SessionDetailController::BuildGate{[this] { return building; }, [this] { return builtToday; }},
        [this](QStringList domains, QStringList pages) -> QCoro::Task<SessionSummary> {
            requests << (domains + QStringList{"|"} + pages);
            co_await clock.sleep(delay);
            co_return SessionSummary{"summary", "tag:" + domains.value(0)};
        }};

    // The flag is set before the notification because the controller may read the gate as it
    // handles buildingChanged.
    void setBuilding(bool value) {
        building = value;
        detail.buildingChanged();
    }
    // processEvents lets work that the advanced clock woke run before the test checks the result.
    void advance(std::chrono::milliseconds step) {
        clock.advance(step);
        QCoreApplication::processEvents();
    }
};

// Two one-visit pages on one domain, an hour apart, which gives "2 pages · 1 domains · 2 visits".
BrowsingSession twoPages() {
    return test::sessionOf({dayEntry("a.com", localTime(2026, 1, 5, 9), 1, 0, "x", "First"),
                            dayEntry("a.com", localTime(2026, 1, 5, 10), 1, 0, "y", "Second")});
}

} // namespace

class TestSessionDetail : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        test::pinTimeZone("Europe/Berlin");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void countsAndDate() {
        const BrowsingSession session = twoPages();
        QCOMPARE(SessionDetailController::countsLine(session), QString("2 pages · 1 domains · 2 visits"));
        QCOMPARE(SessionDetailController::dateLabel(session), QString("Mon, Jan 5"));
        QVERIFY(SessionDetailController::pagesFromLine(session).startsWith("2 pages from "));

        // Domains are compared with case, so a.com and A.com count as two, and visits add up to 3
        // + 1200 = 1203.
        const BrowsingSession mixedCase = test::sessionOf({dayEntry("a.com", localTime(2026, 1, 5, 9), 3, 0, "x"),
                                                           dayEntry("A.com", localTime(2026, 1, 5, 10), 1200, 0, "y")});
        QCOMPARE(SessionDetailController::countsLine(mixedCase), QString("2 pages · 2 domains · 1203 visits"));
    }

    void summaryInput() {
        const BrowsingSession session = test::sessionOf({
            dayEntry("a.com", localTime(2026, 1, 5, 9), 2, 0, "1", "A page"),
            dayEntry("b.com", localTime(2026, 1, 5, 9), 1, 0, "2"),
            dayEntry("c.com", localTime(2026, 1, 5, 9), 9, 0, "3", "C page"),
            dayEntry("b.com", localTime(2026, 1, 5, 9), 4, 0, "4", "B page"),
            dayEntry("d.com", localTime(2026, 1, 5, 9), 1, 0, "5", "D page"),
        });
        // Visits are summed per domain: c.com 9, b.com 1 + 4 = 5, a.com 2. d.com, with 1, falls
        // outside the top three.
        QCOMPARE(SessionDetailController::topDomains(session), (QStringList{"c.com", "b.com", "a.com"}));
        // Entry order is kept, and an entry without a title is given by its domain, as the second
        // one is.
        QCOMPARE(SessionDetailController::summaryPages(session), (QStringList{"A page", "b.com", "C page", "B page", "D page"}));
    }

    void stateLine_data() {
        QTest::addColumn<bool>("builtToday");
        QTest::addColumn<bool>("building");
        QTest::addColumn<State>("state");
        // A running build wins over a build recorded today. The line is ready only when today's
        // build exists and none runs.
        QTest::newRow("no build yet") << false << false << State::waiting;
        QTest::newRow("first build running") << false << true << State::building;
        QTest::newRow("built today") << true << false << State::ready;
        QTest::newRow("built today, a rebuild runs") << true << true << State::building;
    }
    void stateLine() {
        QFETCH(bool, builtToday);
        QFETCH(bool, building);
        QFETCH(State, state);
        Fixture f;
        f.builtToday = builtToday;
        f.building = building;
        f.detail.setSession(twoPages());
        QCOMPARE(f.detail.stateLine(), state);
        // The graph stays off until showMe, whatever the line says.
        QVERIFY(!f.detail.graphActive());
    }

    void buildWatch() {
        Fixture f;
        f.building = true;
        f.detail.setSession(twoPages());
        QCOMPARE(f.detail.stateLine(), State::building);

        // The build ends without a recorded date: the line waits until the session is shown anew.
        f.setBuilding(false);
        QCOMPARE(f.detail.stateLine(), State::waiting);
        f.builtToday = true;
        QCOMPARE(f.detail.stateLine(), State::waiting);

        // A build that ends today offers the graph without any action of the user, and a later
        // build keeps the offer.
        f.setBuilding(true);
        QCOMPARE(f.detail.stateLine(), State::building);
        f.setBuilding(false);
        QCOMPARE(f.detail.stateLine(), State::ready);
        f.setBuilding(true);
        // A ready line stays ready while a later build runs, unlike the first-build case above.
        QCOMPARE(f.detail.stateLine(), State::ready);
    }

    void showMeLastsForItsSession() {
        Fixture f;
        f.builtToday = true;
        const BrowsingSession first = twoPages();
        f.detail.setSession(first);
        QSignalSpy active(&f.detail, &SessionDetailController::graphActiveChanged);
        f.detail.showMe();
        QVERIFY(f.detail.graphActive());

        // The same session again (a rebuild of the view's state) keeps the graph.
        f.detail.setSession(first);
        QVERIFY(f.detail.graphActive());

        // Another day shows its placeholder, with the line decided afresh.
        f.building = true;
        f.detail.setSession(twoPages());
        QVERIFY(!f.detail.graphActive());
        QCOMPARE(f.detail.stateLine(), State::building);
        // One change when showMe turned the graph on and one when another session turned it off.
        QCOMPARE(active.count(), 2);

        // Coming back to the first session shows the placeholder, not its graph.
        f.building = false;
        f.detail.setSession(first);
        QVERIFY(!f.detail.graphActive());
        QCOMPARE(f.detail.stateLine(), State::ready);
    }

    void summaryTagBelongsToItsSession() {
        Fixture f;
        const BrowsingSession left = test::sessionOf({dayEntry("left.com", localTime(2026, 1, 5, 9), 1, 0, "a"),
                                                      dayEntry("left.com", localTime(2026, 1, 5, 9), 1, 0, "b")});
        const BrowsingSession shown = test::sessionOf({dayEntry("shown.com", localTime(2026, 1, 6, 9), 1, 0, "a"),
                                                       dayEntry("shown.com", localTime(2026, 1, 6, 9), 1, 0, "b")});
        f.delay = 10s;
        f.detail.setSession(left);
        f.delay = 1s;
        f.detail.setSession(shown);
        // Each setSession starts its own request at once, before any answer arrives.
        QCOMPARE(f.requests.size(), 2);
        f.advance(1s);
        QCOMPARE(f.detail.aiTag(), std::optional<QString>("tag:shown.com"));
        // The answer for the day the user left arrives later and is dropped.
        f.advance(10s);
        QCOMPARE(f.detail.aiTag(), std::optional<QString>("tag:shown.com"));

        // A new session starts without a tag.
        f.detail.setSession(left);
        QVERIFY(!f.detail.aiTag());
        f.advance(1s);
        QCOMPARE(f.detail.aiTag(), std::optional<QString>("tag:left.com"));
    }

    // The request is still sleeping when the controller is deleted. The test passes if the later
    // answer finishes without touching the deleted controller.
    void answerAfterTheDetailIsGone() {
        test::TestClock clock;
        auto* detail = new SessionDetailController(
            SessionDetailController::BuildGate{[] { return false; }, [] { return false; }},
            [&clock](QStringList, QStringList) -> QCoro::Task<SessionSummary> {
                co_await clock.sleep(1s);
                co_return SessionSummary{"s", "t"};
            });
        detail->setSession(twoPages());
        delete detail;
        clock.advance(1s);
        QCoreApplication::processEvents();
    }
};

// The test runs without a GUI application. The moc include is needed because the Q_OBJECT class is
// defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSessionDetail)
#include "tst_sessiondetail.moc"
