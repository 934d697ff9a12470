/*
 * Qt Test cases for the Day View: a month calendar of day cells, the detail of the chosen session,
 * and the domain panel that slides up from the bottom. Each test builds a Fixture. Its view gets a
 * session builder that hands back unfinished promises, so the skeleton loading page stays up until
 * finishBuilds fills each promise with buildSessions on the entries it was given. The tests then
 * work the view with mouse and key clicks and find widgets by object name through child, which
 * ignores hidden ones. Animations are stepped by advancing the test clock, and the last cases
 * check the panel alone and which texts count as web pages.
 */
#include "DayViewTesting.h"
#include "TestClock.h"
#include "TestSupportFolder.h"
#include "graph/AITopicService.h"
#include "graph/RecommendationGraphService.h"
#include "graphviews/DayCell.h"
#include "graphviews/DomainFooterPanel.h"
#include "graphviews/SessionDetailView.h"
#include "graphviews/SessionGraphView.h"
#include "graphviews/SkeletonBox.h"
#include "graphviews/SnapshotFade.h"
#include "history/CategoryService.h"
#include "models/BrowserKind.h"
#include "platform/Clock.h"
#include "platform/SleepWakeMonitor.h"
#include "platform/UserDefaults.h"
#include "platform/WebPage.h"
#include "ui/ContentUnavailableView.h"
#include "ui/Label.h"

#include <QAbstractButton>
#include <QPromise>
#include <QtTest>

using namespace cadrix;
using test::dayEntry;
using test::localTime;

namespace {

// The Day View on the test clock, with session builds the test finishes by hand.
struct Fixture {
    test::TestSupportFolder folder;
    // The "now" seen by the view and the graph service, fixed at noon on 20 June 2026.
    test::TestClock clock{localTime(2026, 6, 20, 12, 0)};
    AITopicService topics;
    SleepWakeMonitor wake;
    RecommendationGraphService graph{clock, topics, &wake, GraphBuildHandover::live()};
    CategoryService categories;
    // The builds and inputs lists run in parallel: the promise at index i was made for the entry
    // list at index i, and finishBuilds relies on that pairing.
    QList<std::shared_ptr<QPromise<QList<BrowsingSession>>>> builds;
    QList<QList<HistoryEntry>> inputs;
    std::unique_ptr<SessionGraphView> view;

    // Each builder call starts a promise, records it with its input and returns its future without
    // a result. The view therefore stays on its loading page until finishBuilds completes the
    // promises.
    explicit Fixture(const QList<HistoryEntry>& entries) {
        view = std::make_unique<SessionGraphView>(entries, QString(), categories, graph, clock, nullptr,
                                                  [this](QList<HistoryEntry> e) {
                                                      auto promise = std::make_shared<QPromise<QList<BrowsingSession>>>();
                                                      promise->start();
                                                      builds << promise;
                                                      inputs << e;
                                                      return promise->future();
                                                  });
        // A tall window, so that the whole calendar and the detail fit; anEmptyDayAndBack shrinks
        // it to 640 to check what shows without scrolling.
        view->resize(480, 900);
        view->show();
    }
    // Finished promises are skipped, so calling this twice adds no second result to a future. It
    // then waits until the controller reports its sessions ready.
    void finishBuilds() {
        for (qsizetype i = 0; i < builds.size(); ++i)
            if (!builds[i]->future().isFinished()) {
                builds[i]->addResult(buildSessions(inputs[i]));
                builds[i]->finish();
            }
        QTRY_VERIFY(view->controller().sessionsReady());
    }
    // Returns nullptr when the month on screen has no cell for that day, for example June days
    // after stepping to July.
    DayCell* cellOf(QDate day) const {
        for (DayCell* cell : view->dayCells())
            if (cell->day() == day)
                return cell;
        return nullptr;
    }
    // Of all matches, the last one visible relative to the view wins. A hidden widget with the
    // same name never counts, so a null result means nothing by that name is on screen.
    template <typename T> T* child(QWidget* parent, const QString& name) const {
        T* found = nullptr;
        for (T* w : parent->findChildren<T*>(name))
            if (w->isVisibleTo(view.get()))
                found = w;
        return found;
    }
};

// The third argument is the visit count. June 2 has 3 + 1 = 4 visits on two domains, June 9 has 30
// + 1 = 31, and June 5 has 10 + 10 = 20. The single visit on June 12 forms no session.
QList<HistoryEntry> juneEntries() {
    return {dayEntry("a.com", localTime(2026, 6, 2, 9), 3, 0, "1", "One"),
            dayEntry("b.com", localTime(2026, 6, 2, 10), 1, 0, "2", "Two"),
            dayEntry("a.com", localTime(2026, 6, 9, 9), 30, 0, "3", "Three"),
            dayEntry("a.com", localTime(2026, 6, 9, 10), 1, 0, "4", "Four"),
            dayEntry("c.com", localTime(2026, 6, 5, 9), 10, 0, "5", "Five"),
            dayEntry("c.com", localTime(2026, 6, 5, 10), 10, 0, "6", "Six"),
            dayEntry("a.com", localTime(2026, 6, 12, 10), 1, 0, "7", "Lonely")};
}

} // namespace

class TestDayViews : public QObject {
    Q_OBJECT
private slots:
    // Pins the zone and a US English locale so day boundaries and texts such as "Tue, Jun 2" and
    // "June 2026" come out the same on every machine.
    void initTestCase() {
        test::pinTimeZone("Europe/Berlin");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Switches UserDefaults to its test store before every test function, so stored keys such as
    // the last-built date are read from that store.
    void init() { UserDefaults::useTestStore(); }

    void loadingThenCalendar() {
        Fixture f(juneEntries());
        QCOMPARE(f.view->currentPage(), f.view->loadingPage());
        const QList<SkeletonBox*> boxes = f.view->loadingPage()->findChildren<SkeletonBox*>();
        // 42 is six rows of seven day slots, the full calendar grid.
        QCOMPARE(boxes.size(), 3 + 7 + 42);
        // Waited for, since the pulse need not start at construction.
        QTRY_VERIFY(boxes.last()->isPulsing());

        f.finishBuilds();
        QCOMPARE(f.view->currentPage(), f.view->calendarPage());
        QCOMPARE(f.child<Label>(f.view.get(), "monthTitle")->text(), QString("June 2026"));
        // 1 June 2026 is a Monday: one empty slot first.
        QVERIFY(!f.view->dayCells()[0]->day());
        QCOMPARE(f.view->dayCells()[1]->day(), QDate(2026, 6, 1));

        DayCell* busy = f.cellOf(QDate(2026, 6, 9));
        DayCell* quiet = f.cellOf(QDate(2026, 6, 2));
        DayCell* lonely = f.cellOf(QDate(2026, 6, 12));
        // The newest session is selected at first; the others are coloured against all three.
        QVERIFY(busy->isSelected());
        // The three sessions hold 31, 20 and 4 visits. Against that set, June 5's 20 counts as
        // usual and June 2's 4 as low.
        QCOMPARE(f.cellOf(QDate(2026, 6, 5))->countColor(), DayCell::countColor(RollingSessionStats::Tone::usual));
        QCOMPARE(busy->countText(), QString("31"));
        QCOMPARE(quiet->countText(), QString("4"));
        QCOMPARE(quiet->countColor(), DayCell::countColor(RollingSessionStats::Tone::low));
        QVERIFY(!lonely->session());
        QVERIFY(lonely->countText().isEmpty());
        // The header describes the selected June 9 session: entries "Three" and "Four", both on
        // a.com, 30 + 1 visits.
        QCOMPARE(f.child<Label>(f.view.get(), "counts")->text(), QString("2 pages · 1 domains · 31 visits"));
        // Skeleton blocks stop pulsing once the calendar replaces them.
        QVERIFY(!boxes.last()->isPulsing());
    }

    void selectingDaysAndMonths() {
        Fixture f(juneEntries());
        f.finishBuilds();
        QTest::mouseClick(f.cellOf(QDate(2026, 6, 2)), Qt::LeftButton);
        QCOMPARE(f.view->controller().selectedDay(), QDate(2026, 6, 2));
        QCOMPARE(f.child<Label>(f.view.get(), "date")->text(), QString("Tue, Jun 2"));
        // June 2: pages "One" and "Two" on a.com and b.com, 3 + 1 visits.
        QCOMPARE(f.child<Label>(f.view.get(), "counts")->text(), QString("2 pages · 2 domains · 4 visits"));
        QVERIFY(f.cellOf(QDate(2026, 6, 2))->isSelected());
        QVERIFY(!f.cellOf(QDate(2026, 6, 9))->isSelected());

        // A day without a session asks for a day.
        QTest::mouseClick(f.cellOf(QDate(2026, 6, 12)), Qt::LeftButton);
        // The detail view is hidden while a day without a session is selected.
        QVERIFY(!f.view->detailView()->isVisibleTo(f.view.get()));

        // An empty slot takes no clicks.
        QTest::mouseClick(f.view->dayCells()[0], Qt::LeftButton);
        // The selection is still the June 12 from the click before, which proves the empty slot
        // ignored the click.
        QCOMPARE(f.view->controller().selectedDay(), QDate(2026, 6, 12));

        QTest::mouseClick(f.child<QAbstractButton>(f.view.get(), "nextMonth"), Qt::LeftButton);
        QCOMPARE(f.child<Label>(f.view.get(), "monthTitle")->text(), QString("July 2026"));
        // Every entry lies in June, so no July cell has a session or a selection.
        QVERIFY(!f.cellOf(QDate(2026, 6, 12)));
        for (DayCell* cell : f.view->dayCells())
            QVERIFY(!cell->session() && !cell->isSelected());
    }

    void showMeOnceBuiltToday() {
        UserDefaults::useTestStore();
        Fixture f(juneEntries());
        f.finishBuilds();
        SessionDetailView* detail = f.view->detailView();
        QList<int> bodies; // the pages each graph body was made for
        // Replaces the real graph body with a bare widget and records the entry count of each
        // session a body is made for.
        detail->setGraphBodyFactory([&bodies](const BrowsingSession& session, const QString&, QWidget* parent) {
            bodies << int(session.entries.size());
            return new QWidget(parent);
        });
        QVERIFY(f.child<QWidget>(detail, "waiting"));
        // With no build date stored yet, the detail shows "waiting" in place of "Show me".
        QVERIFY(!f.child<QWidget>(detail, "showMe"));

        // A seven-day build recorded today offers the graph on the next session shown.
        UserDefaults::shared().setString(RecommendationGraphService::lastBuiltDateKey(BrowserKind::selectedBrowser()),
                                         f.clock.now().toUTC().toString(Qt::ISODate));
        QTest::mouseClick(f.cellOf(QDate(2026, 6, 2)), Qt::LeftButton);
        QAbstractButton* showMe = f.child<QAbstractButton>(detail, "showMe");
        QVERIFY(showMe);
        QTest::mouseClick(showMe, Qt::LeftButton);
        QVERIFY(detail->graphBody());
        // Exactly one body, made for June 2's two entries.
        QCOMPARE(bodies, QList<int>{2});
        QVERIFY(!f.child<QWidget>(detail, "placeholder"));

        // Another day brings the placeholder back.
        QTest::mouseClick(f.cellOf(QDate(2026, 6, 9)), Qt::LeftButton);
        // Waited for, because the body need not go away in the same event as the click.
        QTRY_VERIFY(!detail->graphBody());
        QVERIFY(f.child<QWidget>(detail, "placeholder"));
    }

    // A day without a session: "Select a day" shows under the calendar without scrolling, and the
    // session left behind starts afresh when the user comes back to it.
    void anEmptyDayAndBack() {
        Fixture f(juneEntries());
        f.view->resize(480, 640);
        f.finishBuilds();
        SessionDetailView* detail = f.view->detailView();
        int bodies = 0;
        detail->setGraphBodyFactory([&bodies](const BrowsingSession&, const QString&, QWidget* parent) {
            ++bodies;
            return new QWidget(parent);
        });
        UserDefaults::shared().setString(RecommendationGraphService::lastBuiltDateKey(BrowserKind::selectedBrowser()),
                                         f.clock.now().toUTC().toString(Qt::ISODate));
        QTest::mouseClick(f.cellOf(QDate(2026, 6, 2)), Qt::LeftButton);
        QTest::mouseClick(f.child<QAbstractButton>(detail, "showMe"), Qt::LeftButton);
        // A QPointer turns null once the widget is destroyed, so the later check proves the body
        // is gone and not just hidden.
        QPointer<QWidget> graph = detail->graphBody();
        QVERIFY(graph);

        QTest::mouseClick(f.cellOf(QDate(2026, 6, 12)), Qt::LeftButton);
        ContentUnavailableView* selectDay = nullptr;
        for (auto* empty : f.view->calendarPage()->findChildren<ContentUnavailableView*>())
            if (empty->title() == "Select a day")
                selectDay = empty;
        // Found by its title among every ContentUnavailableView on the calendar page.
        QVERIFY(selectDay && selectDay->isVisible());
        QVERIFY(!detail->isVisible());
        QTRY_VERIFY(!graph); // the hidden day graph does not keep working
        const auto* title = selectDay->findChildren<Label*>().first();
        // The title's rectangle in view coordinates; it must lie fully inside the 640-pixel-high
        // view.
        const QRect shown(title->mapTo(f.view.get(), QPoint(0, 0)), title->size());
        QVERIFY2(f.view->rect().contains(shown), qPrintable(QString("title at y %1 of %2").arg(shown.top()).arg(f.view->height())));

        QTest::mouseClick(f.cellOf(QDate(2026, 6, 2)), Qt::LeftButton);
        QVERIFY(detail->isVisible());
        QVERIFY(!detail->graphBody());
        QVERIFY(f.child<QWidget>(detail, "placeholder"));
        QVERIFY(f.child<QAbstractButton>(detail, "showMe"));
        // Coming back to June 2 shows the placeholder and "Show me" again without building a
        // second body.
        QCOMPARE(bodies, 1);
    }

    // The keyboard alone: Tab reaches the month chevrons, one day cell (the selected day), the
    // domain chips and "Show me"; the arrows move between the days of the month; Space and Return
    // press what has the focus, and the control Tab reached shows the ring.
    void theKeyboardWorksTheCalendarAndTheDetail() {
        // Stored before the Fixture is built and at the same instant as the fixture clock, so
        // "Show me" is offered from the start.
        UserDefaults::shared().setString(RecommendationGraphService::lastBuiltDateKey(BrowserKind::selectedBrowser()),
                                         localTime(2026, 6, 20, 12, 0).toUTC().toString(Qt::ISODate));
        Fixture f(juneEntries());
        f.finishBuilds();
        f.view->detailView()->setGraphBodyFactory(
            [](const BrowsingSession&, const QString&, QWidget* parent) { return new QWidget(parent); });
        f.view->activateWindow();
        // Key clicks only move focus in the active window, so the test waits for activation.
        QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
        QTest::mouseClick(f.cellOf(QDate(2026, 6, 2)), Qt::LeftButton);
        const QList<QAbstractButton*> domains = f.view->detailView()->findChildren<QAbstractButton*>("domain");
        QCOMPARE(domains.size(), 2);
        QTRY_VERIFY(domains[0]->isVisible() && domains[1]->isVisible());

        QList<QWidget*> order;
        QWidget* focus = nullptr;
        // Six Tabs: the first goes to the view, each later one to whatever holds focus then.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(focus ? focus : f.view.get(), Qt::Key_Tab);
            focus = QApplication::focusWidget();
            order << focus;
        }
        const QList<QWidget*> expected{f.child<QWidget>(f.view.get(), "previousMonth"),
                                       f.child<QWidget>(f.view.get(), "nextMonth"), f.cellOf(QDate(2026, 6, 2)),
                                       domains[0], domains[1], f.child<QWidget>(f.view->detailView(), "showMe")};
        QCOMPARE(order.mid(0, expected.size()), expected);

        // The arrows: a day back, a week on, a day on; Return selects the day reached.
        DayCell* day = f.cellOf(QDate(2026, 6, 2));
        day->setFocus(Qt::TabFocusReason);
        QVERIFY(day->hasFocus());
        // The cell painted with its focus ring, compared after focus moves away.
        const QImage ringed = day->grab().toImage();
        QTest::keyClick(day, Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), f.cellOf(QDate(2026, 6, 1)));
        QVERIFY(day->grab().toImage() != ringed); // the ring left it
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left); // no day before the 1st
        QCOMPARE(QApplication::focusWidget(), f.cellOf(QDate(2026, 6, 1)));
        // Down goes from June 1 to June 8, and Right then reaches June 9.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), f.cellOf(QDate(2026, 6, 9)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(f.view->controller().selectedDay(), QDate(2026, 6, 9));
        QTRY_VERIFY(f.child<QAbstractButton>(f.view->detailView(), "domain"));
        // Tab leaves the grid from the day reached, and comes back to it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), f.child<QWidget>(f.view.get(), "nextMonth"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.cellOf(QDate(2026, 6, 9)));

        // Space on a domain chip opens its panel; on "Show me", the day's graph.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(f.view->controller().insightDomain(), QString("a.com"));
        QAbstractButton* showMe = f.child<QAbstractButton>(f.view->detailView(), "showMe");
        showMe->setFocus(Qt::TabFocusReason);
        QTest::keyClick(showMe, Qt::Key_Space);
        QVERIFY(f.view->detailView()->graphBody());

        // The chevrons: Return steps the month.
        QWidget* next = f.child<QWidget>(f.view.get(), "nextMonth");
        next->setFocus(Qt::TabFocusReason);
        QTest::keyClick(next, Qt::Key_Return);
        QTRY_COMPARE(f.child<Label>(f.view.get(), "monthTitle")->text(), QString("July 2026"));
    }

    void domainPanelFromTheDetail() {
        Fixture f(juneEntries());
        f.finishBuilds();
        QTest::mouseClick(f.cellOf(QDate(2026, 6, 2)), Qt::LeftButton);
        const QList<QAbstractButton*> domains = f.view->detailView()->findChildren<QAbstractButton*>("domain");
        QCOMPARE(domains.size(), 2);
        // The two chips of June 2, a.com first.
        QCOMPARE(domains[0]->text(), QString("a.com"));
        QTest::mouseClick(domains[0], Qt::LeftButton);
        QCOMPARE(f.view->controller().insightDomain(), QString("a.com"));
        QCOMPARE(f.view->controller().insightDomainDay(), QDate(2026, 6, 2));
        DomainFooterPanel* panel = f.view->domainPanel();
        QVERIFY(panel);
        // The panel describes the whole history of the domain on that day.
        QCOMPARE(panel->statistics().visitTotal, 3);
        QTRY_VERIFY(panel->isVisible() && !panel->graphicsEffect()); // fully in
        QTest::mouseClick(panel->findChild<QAbstractButton*>("close"), Qt::LeftButton);
        // Closing clears both the domain and its day.
        QVERIFY(!f.view->controller().insightDomain());
        QVERIFY(!f.view->controller().insightDomainDay());
        // The panel goes away only after its exit, hence the waits.
        QTRY_VERIFY(!f.view->domainPanel());
        QTRY_VERIFY(f.view->findChildren<DomainFooterPanel*>().isEmpty());
    }

    // The Day View's changes ease on the application clock: a month step and a day tap cross-fade
    // while the live calendar already takes clicks, and the domain panel slides up from the bottom
    // edge at its full height (not squeezed), fading in, and back down when closed.
    void transitions() {
        Fixture f(juneEntries());
        // Makes the animations read the test clock. The guard puts the shared clock back to null
        // even when a failed check returns early.
        Clock::setShared(&f.clock);
        const auto restore = qScopeGuard([] { Clock::setShared(nullptr); });
        // Time moves by the injected clock alone. The animations read it at every frame and go no
        // further than it, so a state in the middle of a transition is waited for, however late
        // the frame timers of a busy machine fire, and cannot be passed by.
        const auto frame = [&f](int ms) { f.clock.advance(std::chrono::milliseconds(ms)); };
        f.finishBuilds();
        // A single fade, from the skeleton into the calendar.
        QCOMPARE(f.view->findChildren<SnapshotFade*>().size(), 1); // the skeleton fading into the calendar
        // 250 ms of test time is enough to end it.
        frame(250);
        QTRY_VERIFY(f.view->findChildren<SnapshotFade*>().isEmpty());

        QTest::mouseClick(f.child<QAbstractButton>(f.view.get(), "nextMonth"), Qt::LeftButton);
        SnapshotFade* fade = f.view->findChild<SnapshotFade*>();
        QVERIFY(fade);
        // Clicked while the month fade is still running; the calendar acts on it at once and
        // returns to June.
        QTest::mouseClick(f.child<QAbstractButton>(f.view.get(), "previousMonth"), Qt::LeftButton); // through it
        QCOMPARE(f.child<Label>(f.view.get(), "monthTitle")->text(), QString("June 2026"));
        frame(100);
        // 100 ms in, the fade is partly done; a further 150 ms, 250 in all, ends it.
        QTRY_VERIFY(f.view->findChild<SnapshotFade*>() && f.view->findChild<SnapshotFade*>()->opacity() < 1.0);
        QVERIFY(f.view->findChild<SnapshotFade*>()->opacity() > 0.0);
        frame(150);
        QTRY_VERIFY(f.view->findChildren<SnapshotFade*>().isEmpty());

        QTest::mouseClick(f.cellOf(QDate(2026, 6, 2)), Qt::LeftButton);
        QVERIFY(f.view->findChild<SnapshotFade*>());
        // The day fade is over within 200 ms.
        frame(200);
        QTRY_VERIFY(f.view->findChildren<SnapshotFade*>().isEmpty());

        f.view->controller().openDomainPanel("a.com", QDate(2026, 6, 2));
        DomainFooterPanel* panel = f.view->domainPanel();
        // The height the panel asks for, which it must keep throughout the slide.
        const int full = panel->sizeHint().height();
        const auto top = [&] { return panel->mapTo(f.view.get(), QPoint(0, 0)).y(); };
        frame(100);
        // Half way up at 100 ms of 250, and still sliding.
        QTRY_VERIFY2(top() < f.view->height(), qPrintable(QString::number(top())));
        QVERIFY2(top() > f.view->height() - full, qPrintable(QString::number(top())));
        // The panel keeps its full height while sliding and is not squeezed to the part shown.
        QVERIFY(panel->height() >= full);
        QVERIFY(panel->graphicsEffect());
        frame(150);
        // At 250 ms the panel's bottom meets the view's bottom and the fade effect is removed.
        QTRY_COMPARE(top() + panel->height(), f.view->height());
        QTRY_VERIFY(!panel->graphicsEffect());

        f.view->controller().closeDomainPanel();
        frame(100);
        // 100 ms into closing it is partly below the edge again and still exists; by 250 ms it is
        // gone.
        QTRY_VERIFY(top() > f.view->height() - panel->height());
        QVERIFY(f.view->findChild<DomainFooterPanel*>());
        frame(150);
        QTRY_VERIFY(f.view->findChildren<DomainFooterPanel*>().isEmpty());
    }

    void panelCells_data() {
        QTest::addColumn<bool>("daySelected");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<bool>("chart");
        // Without a day the panel covers a period, with a trend and a bar chart; with a day it
        // shows three cells and no chart.
        QTest::newRow("last 30 days") << false << QStringList{"Visits", "vs prior", "Pages/day", "Time", "Active days"} << true;
        QTest::newRow("one day") << true << QStringList{"Visits", "Pages", "Time"} << false;
    }
    void panelCells() {
        QFETCH(bool, daySelected);
        QFETCH(QStringList, cells);
        QFETCH(bool, chart);
        test::TestClock clock(localTime(2026, 6, 20, 12, 0));
        CategoryService categories;
        // Two entries fall on June 19 with 4 and 2 visits, one on June 18. The "y" entry has no
        // title.
        const QList<HistoryEntry> entries{dayEntry("a.com", localTime(2026, 6, 19, 9), 4, 100, "x", "X"),
                                          dayEntry("a.com", localTime(2026, 6, 19, 10), 2, 100, "y"),
                                          dayEntry("a.com", localTime(2026, 6, 18, 10), 1, 0, "z", "Z")};
        int closed = 0;
        DomainFooterPanel panel("a.com", entries, daySelected ? std::optional(QDate(2026, 6, 19)) : std::nullopt,
                                [&closed] { ++closed; }, categories, clock);
        panel.resize(480, 400);
        panel.show();
        QStringList seen;
        // Only the named direct children of the statistics area count as cells; unnamed widgets
        // are left out.
        for (QWidget* cell : panel.findChild<QWidget*>("statistics")->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!cell->objectName().isEmpty())
                seen << cell->objectName();
        QCOMPARE(seen, cells);
        QCOMPARE(panel.findChild<QWidget*>("barChart") != nullptr, chart);
        QCOMPARE(panel.findChild<Label*>("domain")->text(), QString("a.com"));
        // The pages: the title, or the address without one; a divider between rows only.
        QWidget* list = panel.findChild<QWidget*>("topPages");
        const QList<QAbstractButton*> rows = list->findChildren<QAbstractButton*>();
        // With June 19 chosen, the June 18 entry drops out. In both cases "y" ranks second by
        // visits and shows its address, since it has no title.
        QCOMPARE(rows.size(), daySelected ? 2 : 3);
        QCOMPARE(rows[1]->findChildren<Label*>().first()->text(), QString("https://a.com/y"));
        QTest::mouseClick(panel.findChild<QAbstractButton*>("close"), Qt::LeftButton);
        // The close button calls the panel's callback exactly once.
        QCOMPARE(closed, 1);
    }

    void pagesOpenOnlyOverTheWeb_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opens");
        // Only http and https texts with a host open, whatever the case of the scheme.
        QTest::newRow("https") << "https://example.com/a?b=c#d" << true;
        QTest::newRow("http") << "http://example.com" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://example.com" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("application link") << "cadrix://open" << false;
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("not a URL") << "just words" << false;
        QTest::newRow("empty") << "" << false;
    }
    void pagesOpenOnlyOverTheWeb() {
        QFETCH(QString, text);
        QFETCH(bool, opens);
        QCOMPARE(WebPage::url(text).has_value(), opens);
        // openPage is only called on rejected texts here, so the test never opens a page.
        if (!opens)
            QVERIFY(!DomainFooterPanel::openPage(text));
    }
};

// QTEST_MAIN, since these tests create widgets.
QTEST_MAIN(TestDayViews)
#include "tst_dayviews.moc"
