#include "FakeHistoryLoads.h"
#include "SearchTesting.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "search/AISearchService.h"
#include "search/HistoryViewModel.h"

#include <QSignalSpy>
#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;
using Mode = HistoryViewModel::ActiveMode;

namespace {

// A window's state over a loaded history, the search model behind the stand-in backend, the test
// clock for the debounce, and the analytics events and graph rebuilds it asked for.
struct Fixture {
    test::SearchBackend stand;
    test::FakeHistoryLoads loads;
    BrowserHistoryService history{loads.loader(), stand.clock};
    QStringList events;
    int rebuilds = 0;
    // The analytics callback records the event name, or "name:tab" when properties are present,
    // and the other callback counts graph rebuild requests.
    HistoryViewModel model{history, stand.clock,
                           [this](const QString& event, const QJsonObject& properties) {
                               events.append(properties.isEmpty() ? event : event + ":" + properties["tab"].toString());
                           },
                           [this] { ++rebuilds; }};

    Fixture() {
        // The first load is started and completed with two entries, so every test begins with
        // loaded history.
        history.reloadEntries();
        loads.succeed(0, {test::entryAt("https://bakery.example/loaf", "Sourdough loaf", 5),
                          test::entryAt("https://news.example/", "Morning news", 9)});
    }
    int searches() const { return int(stand.model.requests().size()); }
    // Lets a search that the debounce started finish.
    void settle() { QTRY_VERIFY(!model.searchService().isSearching()); }
};

} // namespace

class TestHistoryViewModel : public QObject {
    Q_OBJECT
private slots:
    // Switches UserDefaults to its test store before each test function.
    void init() { UserDefaults::useTestStore(); }

    void twoFastLettersGiveOneSearch() {
        Fixture f;
        f.model.editQuery("s");
        // Each edit restarts the 400 ms wait, so after 798 ms nothing has fired, and only 1 ms
        // more, 400 ms after "so", fires once.
        f.stand.clock.advance(399ms);
        f.model.editQuery("so");
        f.stand.clock.advance(399ms);
        QCOMPARE(f.model.debouncedQuery(), QString());
        QCOMPARE(f.events, QStringList{});
        f.stand.clock.advance(1ms);
        QCOMPARE(f.model.debouncedQuery(), QString("so"));
        QCOMPARE(f.events, QStringList{"search_performed:history"});
        f.settle();
        QCOMPARE(f.searches(), 1);
        QCOMPARE(f.stand.model.requests()[0].query, QString("so"));
        QCOMPARE(f.model.searchService().results().size(), 1);
    }

    void emptyingClearsAtOnce() {
        Fixture f;
        f.model.editQuery("loaf");
        f.stand.clock.advance(400ms);
        f.settle();
        QCOMPARE(f.model.searchService().results().size(), 1);

        f.model.editQuery("loa");
        // Emptying clears the debounced text and the results at once, and the pending "loa" never
        // fires, even a second later.
        f.model.editQuery("");
        QCOMPARE(f.model.debouncedQuery(), QString());
        QVERIFY(f.model.searchService().results().isEmpty());
        f.stand.clock.advance(1s);
        QCOMPARE(f.events, QStringList{"search_performed:history"});
        QCOMPARE(f.searches(), 1);
    }

    void spacesAreSearchedToo() {
        Fixture f;
        // Whitespace is not trimmed: a query of two spaces is sent as it is.
        f.model.editQuery("  ");
        f.stand.clock.advance(400ms);
        f.settle();
        QCOMPARE(f.searches(), 1);
        QCOMPARE(f.stand.model.requests()[0].query, QString("  "));
    }

    // Typing on, or emptying the field, ends the running search: its model request is given up
    // at once and nothing of it shows.
    void aKeystrokeAbortsTheRunningSearch_data() {
        QTest::addColumn<QString>("next");
        QTest::newRow("typed on") << "loaf ";
        QTest::newRow("emptied") << "";
    }
    void aKeystrokeAbortsTheRunningSearch() {
        QFETCH(QString, next);
        Fixture f;
        // The held answer keeps the model request open, so the search is still running when the
        // next edit arrives.
        auto held = std::make_shared<test::DeferredAnswer>();
        f.stand.model.setScript([held](const test::StandInSearchModel::Request&) -> std::optional<test::HttpAnswer> {
            test::HttpAnswer answer;
            answer.deferred = held;
            return answer;
        });
        f.model.editQuery("loaf");
        f.stand.clock.advance(400ms);
        QTRY_COMPARE(f.searches(), 1);
        QVERIFY(f.model.searchService().isSearching());
        f.model.editQuery(next);
        QVERIFY(!f.model.searchService().isSearching());
        QTRY_VERIFY(held->isAbandoned());
        // A late error answer to the abandoned request sets no error, shows no results and causes
        // no retry.
        held->send(test::HttpAnswer::json(QJsonObject{{"error", "late"}}, 500));
        QTest::qWait(50);
        QVERIFY(f.model.searchService().error().isNull());
        QVERIFY(f.model.searchService().results().isEmpty());
        QCOMPARE(f.searches(), 1);
    }

    void otherTabsSendTheEventAndDoNotSearch_data() {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("event");
        QTest::newRow("Brain") << Mode::aiMode << "search_performed:brain";
        QTest::newRow("Day View") << Mode::calendar << "search_performed:calendar";
        QTest::newRow("Todo") << Mode::todo << "search_performed:todo";
    }
    void otherTabsSendTheEventAndDoNotSearch() {
        QFETCH(Mode, mode);
        QFETCH(QString, event);
        Fixture f;
        f.model.selectTab(mode);
        // Selecting a tab sends its own click event, so this clears it and only the search event
        // is compared.
        f.events.clear();
        f.model.editQuery("loaf");
        f.stand.clock.advance(400ms);
        QCOMPARE(f.model.debouncedQuery(), QString("loaf"));
        QCOMPARE(f.events, QStringList{event});
        // Back on the History tab nothing is searched until the text changes.
        f.model.selectTab(Mode::history);
        f.stand.clock.advance(1s);
        QTest::qWait(50);
        QCOMPARE(f.searches(), 0);
    }

    void theMiniBarOnlyChangesTheText() {
        Fixture f;
        f.model.toggleMiniMode();
        QVERIFY(f.model.isMiniMode());
        // Mini-bar edits change only aiQuery: no debounce, no event and no search.
        f.model.editMiniQuery("loaf");
        f.stand.clock.advance(1s);
        QCOMPARE(f.model.aiQuery(), QString("loaf"));
        QCOMPARE(f.model.debouncedQuery(), QString());
        QCOMPARE(f.events, QStringList{});
        QCOMPARE(f.searches(), 0);
        f.model.toggleMiniMode();
        QVERIFY(!f.model.isMiniMode());
    }

    void tabsSendTheirEventEveryTime() {
        Fixture f;
        // History is selected twice, and both selections send an event.
        for (Mode mode : {Mode::aiMode, Mode::calendar, Mode::todo, Mode::history, Mode::history})
            f.model.selectTab(mode);
        QCOMPARE(f.events, (QStringList{"brain_tab_clicked", "calendar_tab_clicked", "todo_tab_clicked",
                                        "history_tab_clicked", "history_tab_clicked"}));
        QCOMPARE(f.model.activeMode(), Mode::history);
    }

    void theTodoNotificationShowsTheTodoTab() {
        Fixture f;
        f.model.selectTab(Mode::aiMode);
        f.events.clear();
        f.model.toggleMiniMode();
        NotificationCenter::shared().post("cadrixSwitchToTodoTab");
        QCOMPARE(f.model.activeMode(), Mode::todo);
        QVERIFY(f.model.isMiniMode());
        QCOMPARE(f.events, QStringList{});
    }

    void refreshReloadsAndRebuilds() {
        Fixture f;
        // A refresh starts a second load and asks for one graph rebuild, while a retry starts
        // another load without a rebuild.
        f.model.refreshHistory();
        QCOMPARE(f.loads.started(), 2);
        QVERIFY(f.history.isLoading());
        QCOMPARE(f.rebuilds, 1);
        f.model.retryHistoryLoad();
        QCOMPARE(f.loads.started(), 3);
        QCOMPARE(f.rebuilds, 1);
    }

    void expansionToggles() {
        Fixture f;
        // Entry and result expansions are separate sets, and toggling an ID a second time removes
        // it.
        f.model.toggleEntryExpansion("a");
        f.model.toggleResultExpansion("r");
        QCOMPARE(f.model.expandedIDs(), QSet<QString>{"a"});
        f.model.toggleEntryExpansion("a");
        QVERIFY(f.model.expandedIDs().isEmpty());
        // Clearing the text keeps the open results.
        f.model.editQuery("x");
        f.model.editQuery("");
        QCOMPARE(f.model.expandedResultIDs(), QSet<QString>{"r"});
    }

    void miniFrame_data() {
        QTest::addColumn<QRect>("visible");
        QTest::addColumn<QRect>("expected");
        // The frame is 680x62, centred, with its bottom 12 px above the visible bottom: x = 0 +
        // (1440 - 680) / 2 = 380 and bottom 874 - 12 = 862, so top = 862 - 61 = 801. The second
        // screen gives 1920 + 300 = 2220 and 1023 - 12 - 61 = 950.
        QTest::newRow("screen at the origin") << QRect(0, 0, 1440, 875) << QRect(380, 801, 680, 62);
        QTest::newRow("second screen with a top panel") << QRect(1920, 32, 1280, 992) << QRect(2220, 950, 680, 62);
    }
    void miniFrame() {
        QFETCH(QRect, visible);
        QFETCH(QRect, expected);
        const QRect frame = HistoryViewModel::miniFrame(visible);
        QCOMPARE(frame, expected);
        QCOMPARE(frame.center().x(), visible.center().x());
        QCOMPARE(visible.bottom() - frame.bottom(), 12);
    }

    void onlyASavedFrameIsRestored() {
        Fixture f;
        // With no frame saved, savedFrame is empty rather than a default rectangle.
        QVERIFY(!f.model.savedFrame());
        f.model.saveFrame(QRect(100, 80, 480, 820));
        QCOMPARE(f.model.savedFrame(), std::optional(QRect(100, 80, 480, 820)));
    }
};

QTEST_GUILESS_MAIN(TestHistoryViewModel)
#include "tst_historyviewmodel.moc"
