#include "FakeHistoryLoads.h"
#include "QuietHandover.h"
#include "TestClock.h"
#include "TestSupportFolder.h"
#include "TopicGraphTesting.h"
#include "graph/AIGraphSearchService.h"
#include "graph/AITopicService.h"
#include "graph/GraphBuildHandover.h"
#include "graph/RecommendationGraphService.h"
#include "graphviews/AIKnowledgeGraphView.h"
#include "graphviews/FlowLayout.h"
#include "graphviews/KnowledgeGraphBodyView.h"
#include "graphviews/NodeDetailPanel.h"
#include "graphviews/NodePanelSlot.h"
#include "history/BookmarkService.h"
#include "history/BrowserHistoryService.h"
#include "platform/SleepWakeMonitor.h"
#include "platform/ProcessingStripManager.h"
#include "platform/UserDefaults.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>
#include <ctime>

using namespace cadrix;
using namespace std::chrono_literals;
using test::makeEntry;
using test::testVisit;

namespace {

TopicNode node(const QString& topic, int pages, int titles, const QStringList& related = {}) {
    TopicNode n;
    n.id = topic;
    n.topic = topic;
    n.category = "Technology";
    n.relatedTopics = related;
    for (int i = 0; i < pages; ++i)
        n.urls.append(QStringLiteral("https://example.com/%1/%2").arg(topic.toLower().remove(' ')).arg(i));
    for (int i = 0; i < titles; ++i)
        n.titles.append(QStringLiteral("%1 page %2").arg(topic).arg(i));
    return n;
}

// None of the panel's, the placeholder's or the navigator's animations is still running (the
// canvas's own camera moves are not counted).
bool nothingRuns(KnowledgeGraphBodyView& view) {
    QList<QAbstractAnimation*> animations = view.panelSlot()->findChildren<QAbstractAnimation*>();
    for (const char* name : {"graphPlaceholder", "highlightNavigator"})
        animations += view.findChild<QWidget*>(name)->findChildren<QAbstractAnimation*>();
    return std::none_of(animations.cbegin(), animations.cend(),
                        [](const QAbstractAnimation* a) { return a->state() == QAbstractAnimation::Running; });
}

// A body view on screen with the graph drawn and its placeholder gone.
void showGraph(KnowledgeGraphBodyView& view, test::TestClock& clock) {
    view.resize(700, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.body().loadedKey()); // the load key is made on a worker
    clock.advance(150ms);
    QTRY_VERIFY(view.body().graphRenderStarted());
    QTRY_VERIFY(!view.isAnimating());
}

QStringList texts(QWidget* root, const QString& name) {
    QStringList out;
    for (Label* label : root->findChildren<Label*>(name))
        out.append(label->text());
    return out;
}

// Services for a body that never reaches the network: the to-do model answers nothing.
struct Services {
    test::TestClock clock;
    ProcessingStripManager strips;
    AIGraphSearchService search;
    BookmarkService bookmarks;

    KnowledgeGraphBody::Services body() {
        KnowledgeGraphBody::Services s;
        s.clock = &clock;
        s.search = &search;
        s.strips = &strips;
        s.bookmarks = &bookmarks;
        s.recommend = [](QString, QString, QString, QString) -> QCoro::Task<std::optional<TodoItem>> { co_return std::nullopt; };
        s.storeTodo = [](const TodoItem&) {};
        return s;
    }
};

// The view point of a laid node of the canvas, as drawn now.
QPointF viewPointOf(const TopicGraphCanvas& canvas, const QString& id) {
    for (const TopicNode& n : canvas.laid())
        if (n.id == id)
            return n.position * canvas.displayZoom() + canvas.displayPan();
    return {};
}

void sendMouse(QWidget* widget, QEvent::Type type, const QPointF& at) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The time zone of the process for a while.
class TimeZone {
public:
    explicit TimeZone(const char* zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZone() {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace

class TestBrainViews : public QObject {
    Q_OBJECT
private slots:
    void init() { UserDefaults::useTestStore(); }

    void flowLayoutFrames_data() {
        QTest::addColumn<QList<QSizeF>>("sizes");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<QList<QRectF>>("frames");
        QTest::addColumn<QSizeF>("size");
        const QSizeF chip(40, 20);
        QTest::newRow("wraps the third chip") << QList<QSizeF>{chip, chip, chip} << 100.0
                                              << QList<QRectF>{{0, 0, 40, 20}, {45, 0, 40, 20}, {0, 25, 40, 20}} << QSizeF(85, 45);
        QTest::newRow("unspecified width: a row each") << QList<QSizeF>{chip, chip, chip} << 10.0
                                                       << QList<QRectF>{{0, 0, 40, 20}, {0, 25, 40, 20}, {0, 50, 40, 20}} << QSizeF(40, 70);
        QTest::newRow("a chip wider than the row keeps its row")
            << QList<QSizeF>{{150, 30}, chip} << 100.0 << QList<QRectF>{{0, 0, 150, 30}, {0, 35, 40, 20}} << QSizeF(150, 55);
        QTest::newRow("rows as tall as their tallest chip")
            << QList<QSizeF>{{30, 10}, {30, 24}, {30, 10}} << 70.0 << QList<QRectF>{{0, 0, 30, 10}, {35, 0, 30, 24}, {0, 29, 30, 10}}
            << QSizeF(65, 39);
        QTest::newRow("nothing") << QList<QSizeF>{} << 100.0 << QList<QRectF>{} << QSizeF(0, 0);
    }
    void flowLayoutFrames() {
        QFETCH(QList<QSizeF>, sizes);
        QFETCH(double, maxWidth);
        QFETCH(QList<QRectF>, frames);
        QFETCH(QSizeF, size);
        const FlowLayout::Arrangement arrangement = FlowLayout::arrange(sizes, maxWidth, 5);
        QCOMPARE(arrangement.frames, frames);
        QCOMPARE(arrangement.size, size);
    }

    void pageCountText_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1 << QString::fromUtf8("\u00B7 1 page");
        QTest::newRow("none") << 0 << QString::fromUtf8("\u00B7 0 pages");
        QTest::newRow("twelve") << 12 << QString::fromUtf8("\u00B7 12 pages");
    }
    void pageCountText() {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(NodeDetailPanel::pageCountText(count), text);
    }

    void thePanelListsPagesWithTitles() {
        Services s;
        TopicNode rust = node("Rust", 3, 2, {"Go", "Cargo"});
        rust.titles[1] = "";
        KnowledgeGraphBody body({}, {}, false, QList<TopicNode>{rust}, s.body());
        NodeDetailPanel panel(body, rust);
        QCOMPARE(texts(&panel, "pageCount"), QStringList{QString::fromUtf8("\u00B7 3 pages")});
        QCOMPARE(panel.findChildren<QWidget*>("pageRow").size(), 2); // 3 URLs, 2 titles
        // An empty title shows the URL on both lines.
        QCOMPARE(texts(&panel, "pageTitle"), (QStringList{"Rust page 0", rust.urls[1]}));
        QCOMPARE(texts(&panel, "pageURL"), (QStringList{rust.urls[0], rust.urls[1]}));
        QCOMPARE(panel.findChildren<QWidget*>("chip").size(), 2);
        QVERIFY(panel.findChild<QWidget*>("connections"));

        const TopicNode alone = node("Alone", 1, 1);
        NodeDetailPanel lonely(body, alone);
        QVERIFY(!lonely.findChild<QWidget*>("connections"));
        QCOMPARE(texts(&lonely, "pageCount"), QStringList{QString::fromUtf8("\u00B7 1 page")});
    }

    void theGraphBodyShowsCachedNodesAndTheNavigator() {
        Services s;
        const QList<TopicNode> nodes{node("Rust", 3, 3, {"Rust Tools"}), node("Rust Tools", 2, 2, {"Rust"}), node("Go", 1, 1)};
        KnowledgeGraphBodyView view({}, "rust", false, nodes, s.body());
        view.resize(700, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(!view.findChild<QWidget*>("loadingPlaceholder")->isVisible());
        QVERIFY(view.findChild<QWidget*>("graphArea")->isVisible());
        QVERIFY(!view.graphView()); // the canvas comes a moment after the nodes
        s.clock.advance(150ms);
        QVERIFY(view.graphView());
        QTRY_VERIFY(view.body().graphRenderStarted());
        QTRY_VERIFY(!view.findChild<QWidget*>("graphPlaceholder")->isVisible());

        // Two local highlights: the navigator reads 1 of 2; stepping selects the highlighted topic.
        QCOMPARE(view.body().highlightTopicIDs(), (QStringList{"Rust", "Rust Tools"}));
        QWidget* navigator = view.findChild<QWidget*>("highlightNavigator");
        QTRY_VERIFY(navigator->isVisible());
        QCOMPARE(navigator->findChild<Label*>()->text(), QString("1 of 2"));
        const QList<Button*> chevrons = navigator->findChildren<Button*>();
        QVERIFY(!chevrons[0]->isEnabled());
        QVERIFY(!view.panel());
        chevrons[1]->click();
        QCOMPARE(navigator->findChild<Label*>()->text(), QString("2 of 2"));
        QVERIFY(!chevrons[1]->isEnabled());
        QTRY_VERIFY(view.panel());
        QCOMPARE(view.panel()->node().id, QString("Rust Tools"));
        chevrons[0]->click();
        QTRY_COMPARE(view.panel()->node().id, QString("Rust"));

        // The panel's close button clears the selection.
        view.panel()->findChild<Button*>("close")->click();
        QTRY_VERIFY(!view.panel());
        QVERIFY(!view.body().selectedNode());

        view.setSearchQuery("");
        QTRY_VERIFY(!navigator->isVisible());
    }

    // The graph gives way at once; the panel comes up from the bottom edge along the spring, fading
    // in. A panel for another node replaces it at once; closing slides it out downwards over the
    // graph, fading, and frees it.
    void thePanelSlidesInAndOut() {
        Services s;
        const QList<TopicNode> nodes{node("Rust", 3, 3, {"Go"}), node("Go", 6, 6, {"Rust"})};
        KnowledgeGraphBodyView view({}, {}, false, nodes, s.body());
        showGraph(view, s.clock);
        NodePanelSlot* slot = view.panelSlot();
        QWidget* area = view.findChild<QWidget*>("graphArea");
        const int fullArea = area->height();
        QCOMPARE(slot->height(), 0);

        QSignalSpy settled(slot, &NodePanelSlot::settled);
        view.body().setSelectedNode(nodes[0]);
        QPointer<NodeDetailPanel> rust = view.panel();
        QVERIFY(rust);
        QVERIFY(slot->isSliding());
        const int rustHeight = NodePanelSlot::panelHeight(rust, view.width());
        QVERIFY(rustHeight > 100);
        QTRY_COMPARE(slot->height(), rustHeight);
        QCOMPARE(area->height(), fullArea - rustHeight);
        // It starts below the bottom edge, transparent.
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(rust->graphicsEffect());
        QVERIFY(fade);
        QVERIFY(fade->opacity() < 1.0);
        QVERIFY(rust->y() > 0);

        QTRY_COMPARE(settled.size(), 1);
        QVERIFY(!rust->graphicsEffect());
        QCOMPARE(rust->geometry(), QRect(0, 0, slot->width(), rustHeight));
        QCOMPARE(slot->y(), area->geometry().bottom() + 1);
        QVERIFY(nothingRuns(view));

        // Another node: its panel is there at once, at its own height.
        view.body().setSelectedNode(nodes[1]);
        QPointer<NodeDetailPanel> go = view.panel();
        QVERIFY(go && go != rust);
        QVERIFY(!slot->isSliding());
        QVERIFY(!go->graphicsEffect());
        QCOMPARE(go->pos(), QPoint(0, 0));
        QTRY_VERIFY(!rust);
        QTRY_COMPARE(slot->height(), NodePanelSlot::panelHeight(go, slot->width()));

        // Closing: the graph takes the room at once; the panel leaves downwards over it, fading,
        // and goes.
        const QRect goFrame = go->geometry().translated(slot->pos());
        view.body().setSelectedNode(std::nullopt);
        QVERIFY(!view.panel());
        QCOMPARE(slot->leavingPanel(), go.data());
        QCOMPARE(go->parentWidget(), &view);
        QVERIFY(go->isVisible() && go->graphicsEffect());
        QTRY_COMPARE(area->height(), fullArea);
        QTRY_VERIFY(!go || go->y() > goFrame.y());
        QTRY_COMPARE(settled.size(), 2);
        QTRY_VERIFY(!go);
        QCOMPARE(slot->height(), 0);
        QVERIFY(nothingRuns(view));
    }

    // A slide or fade that runs when the view is hidden (the tab left) ends at once in its final
    // state: nothing animates unseen.
    void animationsEndWhenTheViewIsHidden() {
        Services s;
        const QList<TopicNode> nodes{node("Rust", 3, 3), node("Rust Tools", 2, 2), node("Go", 1, 1)};
        KnowledgeGraphBodyView view({}, {}, false, nodes, s.body());
        showGraph(view, s.clock);
        QWidget* navigator = view.findChild<QWidget*>("highlightNavigator");

        view.body().setSelectedNode(nodes[0]);
        view.setSearchQuery("rust");
        QVERIFY(view.isAnimating());
        QVERIFY(navigator->isVisible() && navigator->graphicsEffect());
        view.hide();
        QVERIFY(!view.isAnimating());
        QVERIFY(nothingRuns(view));
        QVERIFY(!view.panel()->graphicsEffect());
        QCOMPARE(view.panelSlot()->heightForWidth(view.panelSlot()->width()),
                 NodePanelSlot::panelHeight(view.panel(), view.panelSlot()->width()));
        QVERIFY(!navigator->isHidden());
        QVERIFY(!navigator->graphicsEffect());

        // Hidden, changes happen at once.
        view.body().setSelectedNode(std::nullopt);
        view.setSearchQuery("");
        QVERIFY(!view.isAnimating());
        QVERIFY(navigator->isHidden());
        QCOMPARE(view.panelSlot()->heightForWidth(view.panelSlot()->width()), 0);
    }

    // The placeholder over the graph fades out once the graph is drawn; the navigator fades in
    // and out, and ends exactly in its corner.
    void thePlaceholderAndTheNavigatorFade() {
        Services s;
        const QList<TopicNode> nodes{node("Rust", 3, 3), node("Rust Tools", 2, 2), node("Go", 1, 1)};
        KnowledgeGraphBodyView view({}, {}, false, nodes, s.body());
        QWidget* overlay = view.findChild<QWidget*>("graphPlaceholder");
        bool fadingWhenDrawn = false;
        connect(&view.body(), &KnowledgeGraphBody::changed, &view, [&] {
            if (view.body().graphRenderStarted() && !fadingWhenDrawn)
                fadingWhenDrawn = overlay->isVisible() && overlay->graphicsEffect();
        });
        showGraph(view, s.clock);
        QVERIFY(fadingWhenDrawn);
        QVERIFY(overlay->isHidden());
        QVERIFY(!overlay->graphicsEffect());

        QWidget* navigator = view.findChild<QWidget*>("highlightNavigator");
        view.setSearchQuery("rust");
        QVERIFY(navigator->isVisible() && navigator->graphicsEffect());
        QTRY_VERIFY(!view.isAnimating());
        QVERIFY(navigator->isVisible());
        QVERIFY(!navigator->graphicsEffect());
        const QRect area = view.findChild<QWidget*>("graphArea")->rect();
        // The card (inside the room for its shade) sits 12 points from the corner.
        QCOMPARE(navigator->geometry().topRight(), QPoint(area.right() - 12 + 8, 12 - 8));

        view.setSearchQuery("");
        QVERIFY(navigator->isVisible() && navigator->graphicsEffect());
        QTRY_VERIFY(navigator->isHidden());
        QVERIFY(!navigator->graphicsEffect());
        // Clearing the highlights also closed the panel they had opened.
        QTRY_VERIFY(!view.isAnimating());
        QVERIFY(nothingRuns(view));
    }

    // Closing the panel: the graph takes the panel's room back and is fitted to all of it, centred.
    void closingThePanelLeavesTheGraphCentred() {
        Services s;
        const QList<TopicNode> nodes{node("Rust", 3, 3, {"Go"}), node("Go", 6, 6, {"Rust"}), node("Zig", 2, 2, {"Nim"}),
                                     node("Nim", 1, 1), node("Odin", 4, 4, {"Zig"})};
        KnowledgeGraphBodyView view({}, {}, false, nodes, s.body());
        showGraph(view, s.clock);
        TopicGraphView* graph = view.graphView();
        const QSize full = graph->size();
        view.body().setSelectedNode(nodes[0]);
        QTRY_VERIFY(graph->height() < full.height());
        QTRY_VERIFY(!view.isAnimating());

        view.panel()->findChild<Button*>("close")->click();
        QTRY_COMPARE(graph->size(), full);
        QTRY_VERIFY(!view.isAnimating());
        const TopicGraphCanvas& canvas = graph->canvas();
        QCOMPARE(canvas.containerSize(), QSizeF(full));
        const TopicGraphCanvas::Fit fit = TopicGraphCanvas::fitToView(canvas.laid(), 40, QSizeF(full));
        QCOMPARE(canvas.zoom(), fit.zoom);
        QCOMPARE(canvas.panOffset(), fit.offset);
        QTRY_COMPARE(canvas.displayPan(), fit.offset);
    }

    // A single click selects at once (no wait for a second click); a double click that follows
    // closes the panel again and fits the whole graph.
    void aClickSelectsAtOnceAndADoubleClickFitsTheWholeGraph() {
        Services s;
        const QList<TopicNode> nodes{node("Rust", 3, 3, {"Go"}), node("Go", 6, 6, {"Rust"}), node("Zig", 2, 2)};
        KnowledgeGraphBodyView view({}, {}, false, nodes, s.body());
        showGraph(view, s.clock);
        TopicGraphView* graph = view.graphView();
        const TopicGraphCanvas& canvas = graph->canvas();
        QTRY_COMPARE(canvas.displayZoom(), canvas.zoom());
        const QPointF rust = viewPointOf(canvas, "Rust");

        sendMouse(graph, QEvent::MouseButtonPress, rust);
        sendMouse(graph, QEvent::MouseButtonRelease, rust);
        QVERIFY(view.body().selectedNode());
        QCOMPARE(view.body().selectedNode()->id, QString("Rust"));
        QVERIFY(view.panel());

        sendMouse(graph, QEvent::MouseButtonDblClick, rust);
        sendMouse(graph, QEvent::MouseButtonRelease, rust);
        QVERIFY(!view.body().selectedNode());
        QTRY_VERIFY(!view.panel());
        QTRY_VERIFY(!view.isAnimating());
        QTRY_COMPARE(canvas.containerSize(), QSizeF(graph->size()));
        const TopicGraphCanvas::Fit fit = TopicGraphCanvas::fitToView(canvas.laid(), 40, canvas.containerSize());
        QCOMPARE(canvas.zoom(), fit.zoom);
        QCOMPARE(canvas.panOffset(), fit.offset);
        QTest::qWait(50);
        QVERIFY(!view.body().selectedNode()); // nothing selects late
    }

    // The seven days are days of the local calendar, as the graph build counts them: across the
    // start of summer time they are an hour shorter than 7 × 24 hours.
    void theSevenDaysAreLocalDays() {
        TimeZone berlin("Europe/Berlin");
        const QDateTime now(QDate(2026, 3, 31), QTime(12, 0)); // two days after the clocks went forward
        QCOMPARE(now.offsetFromUtc(), 2 * 3600);
        const QList<HistoryEntry> entries{makeEntry("https://a.example/1", "Too early", QDateTime(QDate(2026, 3, 24), QTime(11, 30))),
                                          makeEntry("https://a.example/2", "At the cut-off", QDateTime(QDate(2026, 3, 24), QTime(12, 0))),
                                          makeEntry("https://a.example/3", "Today", QDateTime(QDate(2026, 3, 31), QTime(9, 0)))};
        QStringList titles;
        for (const HistoryEntry& entry : BrainTab::recentEntries(entries, now.toUTC()))
            titles.append(entry.title());
        QCOMPARE(titles, (QStringList{"At the cut-off", "Today"}));
    }

    // The tab follows the real build: when the day's first build ends, the tab learns that it has
    // run today and offers "Show me" with its nodes.
    void theFirstBuildOfTheDayReachesTheTab() {
        test::TestSupportFolder folder;
        test::TopicGraphBackend stand;
        AITopicService topics;
        SleepWakeMonitor wake;
        test::QuietHandover handover;
        test::FakeHistoryLoads loads;
        BrowserHistoryService history{loads.loader(), stand.clock};
        RecommendationGraphService graph{stand.clock, topics, &wake, handover};
        QList<HistoryEntry> entries;
        const QStringList titles{"Rust Lang", "Go Lang", "Zig Lang"};
        for (int i = 0; i < titles.size(); ++i)
            entries.append(makeEntry(QString("https://site%1.com/p").arg(i), titles[i], testVisit(0, i)));

        graph.start(history);
        BrainTab::Sources sources;
        sources.clock = &stand.clock;
        sources.graph = &graph;
        sources.nodeCache = [&] { return topics.nodeCache(); };
        sources.captureShowMe = [] {};
        BrainTab tab(entries, {}, sources);
        tab.appear();
        QVERIFY(tab.graphActive()); // opened during the build: the graph at once

        history.reloadEntries();
        loads.succeed(loads.started() - 1, entries);
        stand.clock.advance(1s);
        QTRY_VERIFY(!graph.isBuilding());
        QVERIFY(graph.hasBuiltToday());
        QVERIFY(!tab.graphActive());
        QVERIFY(tab.brainReady());
        QVERIFY(tab.brainNodes() && !tab.brainNodes()->isEmpty());

        QTRY_COMPARE(stand.model.inFlight(), 0);
        QTest::qWait(20);
        topics.waitForSaves();
    }

    // "Topics could not be named: the AI service could not be reached." goes with the graph whose
    // topics the AI service did not name, not with an earlier run: after a run that got no answer,
    // the placeholder does not say so (its "Show me" asks again, or shows a named week), and the
    // graph says so only when its own extraction got no answer.
    void theUnnamedTopicsLineGoesWithItsGraph_data() {
        QTest::addColumn<bool>("answersNow");
        QTest::addColumn<bool>("cachedWeek");
        QTest::addColumn<bool>("lineOverGraph");
        QTest::newRow("the AI service answers again") << true << false << false;
        QTest::newRow("the AI service still does not answer") << false << false << true;
        QTest::newRow("a named week from the cache") << false << true << false;
    }
    void theUnnamedTopicsLineGoesWithItsGraph() {
        QFETCH(bool, answersNow);
        QFETCH(bool, cachedWeek);
        QFETCH(bool, lineOverGraph);
        test::TestSupportFolder folder;
        test::TopicGraphBackend stand;
        AITopicService topics;
        QVERIFY(test::waitForCaches(topics));
        const QList<HistoryEntry> entries{makeEntry("https://github.com/a/b", "Repo", stand.clock.now().addDays(-1)),
                                          makeEntry("https://kottke.org/", "Blog", stand.clock.now().addDays(-2))};
        const auto noAnswer = [](const test::StandInTopicModel::Request&) { return std::optional(test::StandInTopicModel::status(503)); };
        // The last run got no answer: its nodes were named after the domains.
        stand.model.setPageTopicScript(noAnswer);
        test::collectAll(topics.extractTopics(entries));
        QVERIFY(topics.topicsUnnamed());
        if (answersNow)
            stand.model.setPageTopicScript({});

        Services s;
        KnowledgeGraphBody::Services services = s.body();
        services.topics = &topics;
        BrainTab::Sources sources;
        sources.clock = &stand.clock;
        sources.isBuilding = [] { return false; };
        sources.hasBuiltToday = [] { return true; };
        sources.nodeCache = [&] {
            NodeCache cache;
            if (cachedWeek)
                cache.insert("week", {node("Git", 1, 1), node("Blogs", 1, 1)});
            return cache;
        };
        sources.captureShowMe = [] {};
        AIKnowledgeGraphView view(entries, {}, sources, services);
        view.resize(600, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* showMe = static_cast<QAbstractButton*>(view.findChild<QWidget*>("showMe"));
        QTRY_VERIFY(showMe->isVisible());
        const auto lineShown = [&] {
            const QList<Label*> lines = view.findChildren<Label*>("topicsUnnamed");
            return std::any_of(lines.cbegin(), lines.cend(), [&](Label* line) { return line->isVisibleTo(&view); });
        };
        QVERIFY(!lineShown());

        showMe->click();
        QTRY_VERIFY(view.body() && view.body()->body().edgesReady());
        QCOMPARE(view.body()->body().topicNodes().size(), 2);
        QCOMPARE(lineShown(), lineOverGraph);
        QCOMPARE(texts(&view, "topicsUnnamed"), QStringList{AIKnowledgeGraphView::kTopicsUnnamedText});

        QTRY_COMPARE_WITH_TIMEOUT(stand.model.inFlight(), 0, 5000);
        topics.waitForSaves();
    }

    // The node cache keeps other sets beside the current week, as long or longer: the tab shows
    // the week of the last build, and after the oldest page has left the week and a new page came,
    // the shorter week that the next build made.
    void theTabShowsTheWeekOfTheLastBuild() {
        test::TestSupportFolder folder;
        test::TopicGraphBackend stand;
        AITopicService topics;
        SleepWakeMonitor wake;
        test::QuietHandover handover;
        RecommendationGraphService graph{stand.clock, topics, &wake, handover};
        QVERIFY(test::waitForCaches(topics));
        const auto page = [](const QString& name, const QDateTime& visit) {
            return makeEntry("https://" + name.toLower() + ".example/", name + " Lang", visit);
        };
        const auto urlsOf = [](const std::optional<QList<TopicNode>>& nodes) {
            QStringList urls;
            for (const TopicNode& n : nodes.value_or(QList<TopicNode>()))
                urls += n.urls;
            urls.sort();
            return urls;
        };
        QList<HistoryEntry> other;
        for (const QString name : {"Ada", "Bash", "Cobol", "Dart", "Elm"})
            other.append(page(name, testVisit(1)));
        test::collectAll(topics.extractTopics(other));

        QList<HistoryEntry> history{page("Go", testVisit(0)), page("Rust", testVisit(1)), page("Zig", testVisit(2))};
        QCoro::waitFor(graph.buildSevenDayGraph(history));
        BrainTab::Sources sources;
        sources.clock = &stand.clock;
        sources.graph = &graph;
        sources.nodeCache = [&] { return topics.nodeCache(); };
        sources.captureShowMe = [] {};
        BrainTab tab(history, {}, sources);
        tab.appear();
        QTRY_VERIFY(tab.brainReady());
        QCOMPARE(urlsOf(tab.brainNodes()), (QStringList{"https://go.example/", "https://rust.example/", "https://zig.example/"}));

        // Days later: Go has left the week, Nim is new. The open tab follows the new build, and so
        // does the tab when it is entered again.
        stand.clock.setWallTime(QDateTime(QDate(2026, 1, 19), QTime(12, 0), Qt::UTC));
        history.append(page("Nim", stand.clock.now().addSecs(-3600)));
        QCoro::waitFor(graph.buildSevenDayGraph(history));
        const QStringList week{"https://nim.example/", "https://rust.example/", "https://zig.example/"};
        QTRY_COMPARE(urlsOf(tab.brainNodes()), week);
        BrainTab again(history, {}, sources);
        again.appear();
        QTRY_VERIFY(again.brainReady());
        QCOMPARE(urlsOf(again.brainNodes()), week);

        QTRY_COMPARE(stand.model.inFlight(), 0);
        QTest::qWait(20);
        topics.waitForSaves();
    }

    // Which list stands for the week: the last build's, else the snapshot's, else, only while no
    // build of this run has told which week is current, the longest.
    void weekNodesFallBackInOrder_data() {
        QTest::addColumn<QString>("lastBuild");
        QTest::addColumn<QString>("snapshot");
        QTest::addColumn<int>("expected"); // nodes of the list taken, -1 for none
        QTest::newRow("the last build's week") << "week" << "day" << 3;
        QTest::newRow("its list gone: the snapshot's") << "gone" << "day" << 1;
        QTest::newRow("neither kept after a build") << "gone" << "absent" << -1;
        QTest::newRow("no build yet: the snapshot's") << "" << "week" << 3;
        QTest::newRow("no build, no snapshot: the longest") << "" << "absent" << 5;
    }
    void weekNodesFallBackInOrder() {
        QFETCH(QString, lastBuild);
        QFETCH(QString, snapshot);
        QFETCH(int, expected);
        NodeCache cache;
        cache.insert("older", {node("A", 1, 1), node("B", 1, 1), node("C", 1, 1), node("D", 1, 1), node("E", 1, 1)});
        cache.insert("week", {node("A", 1, 1), node("B", 1, 1), node("C", 1, 1)});
        cache.insert("day", {node("A", 1, 1)});
        const auto key = [](const QString& k) { return k.isEmpty() ? std::nullopt : std::optional<QString>(k); };
        const std::optional<QList<TopicNode>> nodes = BrainTab::weekNodes(cache, key(lastBuild), key(snapshot));
        QCOMPARE(nodes ? int(nodes->size()) : -1, expected);
    }

    void theBrainTabMovesFromWaitingToShowMe() {
        Services s;
        bool building = false;
        bool builtToday = false;
        int shown = 0;
        NodeCache cache;
        cache.insert("day", {node("A", 1, 1)});
        cache.insert("week", {node("A", 1, 1), node("B", 1, 1), node("C", 1, 1)});
        BrainTab::Sources sources;
        sources.clock = &s.clock;
        sources.isBuilding = [&] { return building; };
        sources.hasBuiltToday = [&] { return builtToday; };
        sources.nodeCache = [&] { return cache; };
        sources.captureShowMe = [&] { ++shown; };
        const QDateTime now = s.clock.now();
        const QList<HistoryEntry> entries{makeEntry("https://a.example/1", "One", now.addDays(-1)),
                                          makeEntry("https://a.example/2", "Two", now.addDays(-3)),
                                          makeEntry("https://a.example/3", "Old", now.addDays(-8))};
        AIKnowledgeGraphView view(entries, {}, sources, s.body());
        view.resize(600, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(texts(&view, "placeholderCount"), QStringList{QString::fromUtf8("2 pages \u00B7 last 7 days")});
        QVERIFY(!view.findChild<QWidget*>("showMe")->isVisible());
        QVERIFY(!view.tab().graphActive());

        // The start-up build runs, then ends today: "Show me" with the longest cached list.
        building = true;
        view.tab().buildingChanged(true);
        QVERIFY(!view.tab().graphActive());
        building = false;
        builtToday = true;
        view.tab().buildingChanged(false);
        QTRY_VERIFY(view.tab().brainReady()); // the snapshot's key is made on a worker
        QCOMPARE(view.tab().brainNodes()->size(), 3);
        QCOMPARE(view.tab().snapshotEntries().size(), 2);
        QTRY_VERIFY(view.findChild<QWidget*>("showMe")->isVisible());

        QTest::mouseClick(static_cast<QAbstractButton*>(view.findChild<QWidget*>("showMe")), Qt::LeftButton);
        QVERIFY(view.tab().graphActive());
        QCOMPARE(shown, 1);
        QTRY_VERIFY(view.body() && view.body()->isVisible());
        QTRY_COMPARE(view.body()->body().topicNodes().size(), 3);
        QCOMPARE(texts(&view, "headerCount"), QStringList{QString::fromUtf8("2 pages \u00B7 7D")});
    }

    // "Show me" answers the keyboard as every button does: Tab reaches it and draws the accent
    // ring around it, and Space, Return and the keypad's Enter press it. The focus then stays in the
    // tab: it does not move on to the window's next control (the footer's nickname, here a field
    // after the tab), where another key would edit it.
    void showMeTakesTheKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void showMeTakesTheKeyboard() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Services s;
        int shown = 0;
        BrainTab::Sources sources;
        sources.clock = &s.clock;
        sources.isBuilding = [] { return false; };
        sources.hasBuiltToday = [] { return true; };
        sources.nodeCache = [] {
            NodeCache cache;
            cache.insert("week", {node("A", 1, 1), node("B", 1, 1)});
            return cache;
        };
        sources.captureShowMe = [&] { ++shown; };
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* viewInWindow = new AIKnowledgeGraphView({makeEntry("https://a.example/1", "One", s.clock.now().addDays(-1))}, {},
                                                      sources, s.body(), &window);
        AIKnowledgeGraphView& view = *viewInWindow;
        column->addWidget(&view, 1);
        auto* next = new QLineEdit(&window);
        column->addWidget(next);
        window.resize(600, 700);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* showMe = static_cast<QAbstractButton*>(view.findChild<QWidget*>("showMe"));
        QTRY_VERIFY(showMe->isVisible());
        const QColor accent = Theme::shared().color(SystemColor::accent);
        const auto ringShown = [&] {
            const QImage image = showMe->grab().toImage();
            const QColor edge = image.pixelColor(QPoint(int(image.devicePixelRatio()), image.height() / 2));
            return qAbs(edge.red() - accent.red()) + qAbs(edge.green() - accent.green()) + qAbs(edge.blue() - accent.blue()) < 40 &&
                   edge.alpha() > 200;
        };
        // Focus that did not come from Tab draws no ring.
        showMe->setFocus(Qt::OtherFocusReason);
        QVERIFY(!ringShown());
        showMe->clearFocus();
        for (int i = 0; i < 5 && !showMe->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Tab);
        QVERIFY(showMe->hasFocus());
        QVERIFY(ringShown());
        QTest::keyClick(showMe, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(shown, 1);
        QVERIFY(view.tab().graphActive());
        QTRY_VERIFY(view.body() && view.body()->isVisible());
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(focus == &view || view.isAncestorOf(focus), focus ? focus->metaObject()->className() : "none");
        QTest::keyClick(focus, Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), "Bob");
        QCOMPARE(next->text(), QString());
    }

    void theBrainTabShowsTheGraphAtOnceDuringABuild() {
        Services s;
        BrainTab::Sources sources;
        sources.clock = &s.clock;
        sources.isBuilding = [] { return true; };
        sources.hasBuiltToday = [] { return false; };
        sources.nodeCache = [] { return NodeCache(); };
        sources.captureShowMe = [] {};
        BrainTab tab({makeEntry("https://a.example/1", "One", s.clock.now())}, {}, sources);
        tab.appear();
        QVERIFY(tab.graphActive());
        QCOMPARE(tab.snapshotEntries().size(), 1);
        // New entries within the hour leave the snapshot; an hour later they replace it.
        tab.setEntries({makeEntry("https://a.example/1", "One", s.clock.now()), makeEntry("https://a.example/2", "Two", s.clock.now())});
        QCOMPARE(tab.snapshotEntries().size(), 1);
        s.clock.advance(3600s);
        tab.setEntries({makeEntry("https://a.example/1", "One", s.clock.now()), makeEntry("https://a.example/2", "Two", s.clock.now())});
        QCOMPARE(tab.snapshotEntries().size(), 2);
    }
};

QTEST_MAIN(TestBrainViews)
#include "tst_brainviews.moc"
