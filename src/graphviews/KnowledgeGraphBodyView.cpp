/*
 * Shows a KnowledgeGraphBody as widgets. Each changed signal from the body runs refresh, which
 * picks one of three main widgets (the loading placeholder, the graph area or the empty state),
 * creates or deletes the canvas as panel readiness comes and goes, pushes nodes, edges and the
 * highlight into it, and fades the overlay and the navigator. Each selectedNodeChanged signal runs
 * refreshPanel, which keeps the panel in the slot below the graph in step with the selection. The
 * canvas, overlay and navigator sit in the graph area without a layout, so layoutOverlays places
 * them on every resize through the event filter.
 */
#include "graphviews/KnowledgeGraphBodyView.h"

#include "graphviews/GraphLoadingPlaceholder.h"
#include "graphviews/NodeDetailPanel.h"
#include "graphviews/NodePanelSlot.h"
#include "graphviews/TopicGraphView.h"
#include "platform/Clock.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/FadeTransition.h"
#include "ui/Fonts.h"
#include "ui/Label.h"
#include "ui/SoftShadow.h"
#include "ui/SymbolView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace cadrix {

namespace {

// The canvas sits this far inside each edge of the graph area, while the overlay covers the whole
// area.
constexpr int kCanvasInset = 20;
constexpr int kNavigatorInset = 12;
// Room around the navigator's card for its shade (blur 4, 2 down), most of its reach.
constexpr QMargins kNavigatorShadeRoom(8, 8, 8, 10);

// A monospaced system font, used for the navigator's count and chevrons.
QFont mono(qreal size, FontWeight weight = FontWeight::regular) { return Fonts::system(size, weight, FontDesign::monospaced); }

// The rounded, shaded card behind the highlight navigator.
class NavigatorCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The card is the widget's rect minus the shade room, so the shadow can spill into that margin
    // without being clipped. The 1-pixel border is drawn half a pixel inside the card so that the
    // line lands on whole pixels.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect().marginsRemoved(kNavigatorShadeRoom));
        SoftShadow::paint(p, card, 8, Shade{Color(Qt::black).opacity(0.1), 4, 0, 2});
        p.setPen(QPen(Color(SystemColor::separator).opacity(0.5).resolve(), 1));
        p.setBrush(Color(SystemColor::windowBackground).opacity(0.92).resolve());
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// Two equal stretches above and below keep the symbol and the two labels centred vertically as a
// group.
QWidget* emptyState(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(new SymbolView(QStringLiteral("brain"), 36, FontWeight::regular, SystemColor::secondaryLabel, view), 0,
                      Qt::AlignHCenter);
    column->addSpacing(4);
    auto* title = new Label(QStringLiteral("No Topics Found"), Fonts::system(17, FontWeight::bold), SystemColor::label, view);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* detail = new Label(QStringLiteral("Not enough browsing data for this period."), Fonts::system(13),
                             SystemColor::secondaryLabel, view);
    column->addWidget(detail, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

} // namespace

// Delegates with a default Services, whose empty members the body replaces with the application's
// own.
KnowledgeGraphBodyView::KnowledgeGraphBodyView(QList<HistoryEntry> entries, QString searchQuery, bool showProgressStrips,
                                               std::optional<QList<TopicNode>> cachedNodes, QWidget* parent)
    : KnowledgeGraphBodyView(std::move(entries), std::move(searchQuery), showProgressStrips, std::move(cachedNodes), KnowledgeGraphBody::Services(), parent) {}

KnowledgeGraphBodyView::KnowledgeGraphBodyView(QList<HistoryEntry> entries, QString searchQuery, bool showProgressStrips,
                                               std::optional<QList<TopicNode>> cachedNodes,
                                               KnowledgeGraphBody::Services services, QWidget* parent)
    : QWidget(parent),
      m_body(std::move(entries), std::move(searchQuery), showProgressStrips, std::move(cachedNodes), std::move(services)) {
    // The widgets take only this one slot in the column; the canvas, overlay and navigator are
    // children of the graph area and are positioned by layoutOverlays.
    Appearance::repaintOnChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // All three main widgets start hidden; the refresh at the end of the constructor shows exactly
    // one of them.
    m_loading = new GraphLoadingPlaceholder(this);
    m_loading->setObjectName(QStringLiteral("loadingPlaceholder"));
    m_empty = emptyState(this);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    m_graphArea = new QWidget(this);
    m_graphArea->setObjectName(QStringLiteral("graphArea"));
    // The graph area has no layout, so its resizes must reach layoutOverlays through this filter.
    m_graphArea->installEventFilter(this);
    for (QWidget* main : {m_loading, m_empty, m_graphArea}) {
        column->addWidget(main, 1);
        main->hide();
    }

    // A second placeholder, laid over the graph so that it keeps covering the canvas until
    // graphPlaceholderShown turns false.
    m_overlay = new GraphLoadingPlaceholder(m_graphArea);
    m_overlay->setObjectName(QStringLiteral("graphPlaceholder"));
    m_overlayFade = new FadeTransition(m_overlay, Animation::easeInOut(0.2));

    m_navigator = new NavigatorCard(m_graphArea);
    m_navigator->setObjectName(QStringLiteral("highlightNavigator"));
    auto* row = new QHBoxLayout(m_navigator);
    // The shade room plus the padding: the buttons and count sit 10 across and 6 down inside the
    // visible card, not inside the shade margin.
    row->setContentsMargins(kNavigatorShadeRoom + QMargins(10, 6, 10, 6));
    row->setSpacing(4);
    m_previous = new Button(QString(), Button::Style::plain, Button::ControlSize::small, mono(11), m_navigator);
    m_previous->setSymbol(QStringLiteral("chevron.left"), 10, FontWeight::semibold);
    m_previous->setAction([this] { m_body.previousHighlight(); });
    m_navigatorCount = new Label({}, mono(11), SystemColor::label, m_navigator);
    m_navigatorCount->setElideMode(Qt::ElideNone);
    m_next = new Button(QString(), Button::Style::plain, Button::ControlSize::small, mono(11), m_navigator);
    m_next->setSymbol(QStringLiteral("chevron.right"), 10, FontWeight::semibold);
    m_next->setAction([this] { m_body.nextHighlight(); });
    row->addWidget(m_previous);
    row->addWidget(m_navigatorCount);
    row->addWidget(m_next);
    m_navigator->hide();
    // Grows in from the top-right corner, where the card is anchored.
    m_navigatorFade = new FadeTransition(m_navigator, Animation::easeInOut(0.2), 0.9, Qt::TopRightCorner);

    m_panelSlot = new NodePanelSlot(this);
    m_panelSlot->setObjectName(QStringLiteral("nodePanelSlot"));
    column->addWidget(m_panelSlot, 0);

    // changed covers everything except the selection; the panel is rebuilt only when
    // selectedNodeChanged fires, so a plain refresh never slides the panel.
    connect(&m_body, &KnowledgeGraphBody::changed, this, &KnowledgeGraphBodyView::refresh);
    connect(&m_body, &KnowledgeGraphBody::selectedNodeChanged, this, &KnowledgeGraphBodyView::refreshPanel);
    // Runs once so the first state is shown before any signal arrives.
    refresh();
}

KnowledgeGraphBodyView::~KnowledgeGraphBodyView() {
    // The canvas and panel refer to the body; they go first.
    delete m_panelSlot;
    delete m_canvas;
}

void KnowledgeGraphBodyView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Called on every show; the body itself decides whether a load starts.
    m_body.appear();
}

void KnowledgeGraphBodyView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Theme::shared().color(SystemColor::windowBackground));
}

// Exactly one main widget is visible: the loader while loading, then the graph area if there are
// nodes, else the empty state.
void KnowledgeGraphBodyView::refresh() {
    const bool loading = m_body.isLoading();
    const bool hasNodes = !m_body.topicNodes().isEmpty();
    m_loading->setVisible(loading);
    m_graphArea->setVisible(!loading && hasNodes);
    m_empty->setVisible(!loading && !hasNodes);

    // The canvas exists while the panel is ready (a moment after the first nodes).
    if (m_body.graphPanelReady() && !m_canvas) {
        m_canvas = new TopicGraphView(m_body.clock(), m_graphArea);
        m_canvas->setObjectName(QStringLiteral("topicGraph"));
        TopicGraphCanvas& canvas = m_canvas->canvas();
        // The highlight the canvas starts with selects nothing; only later changes do.
        canvas.setHighlightTopicID(m_body.currentHighlightID());
        canvas.setNodes(m_body.topicNodes());
        canvas.setEdgesReady(m_body.edgesReady());
        canvas.setSelectedNode(m_body.selectedNode());
        // The canvas's first drawn chunk is one of the three conditions that lift the placeholder
        // overlay.
        connect(&canvas, &TopicGraphCanvas::firstChunkRendered, this, [this] { m_body.setGraphRenderStarted(); });
        connect(&canvas, &TopicGraphCanvas::selectedNodeChanged, this,
                [this](const std::optional<TopicNode>& node) { m_body.setSelectedNode(node); });
        // Lowered below the navigator and overlay, which layoutOverlays then raises.
        m_canvas->lower();
        m_canvas->show();
        layoutOverlays();
    } else if (!m_body.graphPanelReady() && m_canvas) {
        delete m_canvas;
    }
    // Runs on every refresh, including right after creation, so later node, edge and highlight
    // changes reach an existing canvas.
    if (m_canvas) {
        TopicGraphCanvas& canvas = m_canvas->canvas();
        // The highlight the canvas starts with selects nothing; only later changes do.
        canvas.setHighlightTopicID(m_body.currentHighlightID());
        canvas.setNodes(m_body.topicNodes());
        canvas.setEdgesReady(m_body.edgesReady());
        canvas.setHighlightTopicID(m_body.currentHighlightID());
    }

    // Fades the overlay out only once the panel is ready, the edges are known and the canvas has
    // drawn.
    m_overlayFade->setShown(m_body.graphPlaceholderShown());
    const int count = int(m_body.highlightTopicIDs().size());
    // The navigator shows only for two or more highlights. With fewer it fades out and keeps its
    // last text, because the block below is skipped.
    m_navigatorFade->setShown(m_body.graphPanelReady() && count >= 2);
    // For example, index 0 of 3 reads "1 of 3", with previous disabled and dimmed and next
    // enabled; index 2 of 3 reads "3 of 3", with next disabled.
    if (count >= 2) {
        const int index = m_body.highlightIndex();
        m_navigatorCount->setText(QStringLiteral("%1 of %2").arg(index + 1).arg(count));
        m_previous->setEnabled(index > 0);
        m_previous->setForeground(index < 1 ? Color(SystemColor::secondaryLabel).opacity(0.4) : Color(SystemColor::label));
        m_next->setEnabled(index < count - 1);
        m_next->setForeground(index < count - 1 ? Color(SystemColor::label) : Color(SystemColor::secondaryLabel).opacity(0.4));
        // The count's width changes with the number of digits, so the card is resized and placed
        // again.
        m_navigator->adjustSize();
        layoutOverlays();
    }
}

// Follows the body's selection: the canvas is told first, then the panel is kept, replaced or
// removed.
void KnowledgeGraphBodyView::refreshPanel() {
    const std::optional<TopicNode>& selected = m_body.selectedNode();
    if (m_canvas)
        m_canvas->canvas().setSelectedNode(selected);
    const NodeDetailPanel* shown = panel();
    // The same node id keeps the current panel, so reselecting a node neither rebuilds it nor
    // slides it again.
    if (shown && selected && shown->node().id == selected->id)
        return;
    // With no selection, nullptr is handed to the slot, which clears the panel.
    NodeDetailPanel* next = nullptr;
    if (selected) {
        next = new NodeDetailPanel(m_body, *selected);
        next->setObjectName(QStringLiteral("nodePanel"));
    }
    m_panelSlot->setPanel(next);
}

// Null when the slot holds no panel.
NodeDetailPanel* KnowledgeGraphBodyView::panel() const { return qobject_cast<NodeDetailPanel*>(m_panelSlot->panel()); }

bool KnowledgeGraphBodyView::isAnimating() const {
    return m_panelSlot->isSliding() || m_overlayFade->isRunning() || m_navigatorFade->isRunning();
}

// Places the widgets the graph area holds without a layout. The overlay is raised last, so it
// stays above the navigator as well as the canvas.
void KnowledgeGraphBodyView::layoutOverlays() {
    const QRect area = m_graphArea->rect();
    if (m_canvas)
        m_canvas->setGeometry(area.adjusted(kCanvasInset, kCanvasInset, -kCanvasInset, -kCanvasInset));
    m_overlay->setGeometry(area);
    // For example, with an area 600 wide and a hint 100 wide, x is 600 − 12 + 8 − 100 = 496, so
    // the card spans 504 to 588, 12 from the right. y is 12 − 8 = 4, so the card's top is at 12.
    const QSize navigator = m_navigator->sizeHint();
    // The card itself sits 12 points from the top-right corner; its shade reaches beyond.
    m_navigator->setGeometry(area.right() + 1 - kNavigatorInset + kNavigatorShadeRoom.right() - navigator.width(),
                             kNavigatorInset - kNavigatorShadeRoom.top(), navigator.width(), navigator.height());
    m_navigator->raise();
    m_overlay->raise();
}

// Only resizes of the graph area are acted on; every event still passes on unchanged.
bool KnowledgeGraphBodyView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_graphArea && event->type() == QEvent::Resize)
        layoutOverlays();
    return QWidget::eventFilter(watched, event);
}

} // namespace cadrix
