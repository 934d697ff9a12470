/*
 * Builds the Brain tab's widget on top of a BrainTab state object. A FadeStack holds a
 * placeholder, built once in the constructor, and a graph screen that makeGraph builds afresh
 * whenever the tab turns its graph on. BrainTab's changed signal drives refresh, which rewrites
 * the page counts and picks one of three state rows. Its graphActiveChanged signal drives
 * switchScreens, which fades between the screens and asks the stack to discard the outgoing graph
 * screen. Snapshot and search changes reach the body view only while one exists, which the m_body
 * QPointer tracks.
 */
#include "graphviews/AIKnowledgeGraphView.h"

#include "graphviews/KnowledgeGraphBodyView.h"
#include "ui/Appearance.h"
#include "ui/Divider.h"
#include "ui/FadeStack.h"
#include "ui/Fonts.h"
#include "ui/KeyboardButton.h"
#include "ui/Label.h"
#include "ui/ProgressSpinner.h"
#include "ui/SymbolView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace cadrix {

namespace {

// Every text on these screens uses the system monospaced design; the weight defaults to regular.
QFont mono(qreal size, FontWeight weight = FontWeight::regular) { return Fonts::system(size, weight, FontDesign::monospaced); }

// "Show me": white text on an accent-filled rounded rectangle. Tab reaches it, Space, Return and
// the keypad's Enter press it; the keyboard's focus ring runs around the face, apart from it, as
// the accent ring on an accent face would not show.
class ShowMeButton : public KeyboardButton {
public:
    // The gap in pixels on each side between the widget's edge and the accent face, leaving room
    // for the focus ring.
    static constexpr int ringSpace = 3;

    explicit ShowMeButton(QWidget* parent) : KeyboardButton(parent) {
        setText(QStringLiteral("Show me"));
        setFont(mono(13, FontWeight::medium));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        // Text width plus 24 px on each side and text height plus 9 above and below, then the ring
        // gap on all sides: 60 px of text at 16 px height gives 60+48+6 = 114 by 16+18+6 = 40.
        return QSizeF(metrics.horizontalAdvance(text()) + 48 + 2 * ringSpace, metrics.height() + 18 + 2 * ringSpace).toSize();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor face = Theme::shared().color(SystemColor::accent);
        // darker(115) divides the face's brightness by 1.15 while the button is held down.
        if (isDown())
            face = face.darker(115);
        p.setBrush(face);
        const QRectF faceRect = QRectF(rect()).adjusted(ringSpace, ringSpace, -ringSpace, -ringSpace);
        p.drawRoundedRect(faceRect, 10, 10);
        if (showsFocusRing()) {
            p.setPen(QPen(Theme::shared().color(SystemColor::accent), 2.0));
            p.setBrush(Qt::NoBrush);
            // The ring follows the widget's edge, inset 1 for its 2-px pen, with its radius grown
            // by the gap so it stays parallel to the face's 10-px corners: 10+3-1 = 12.
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10 + ringSpace - 1, 10 + ringSpace - 1);
        }
        p.setPen(Qt::white);
        // The label is centred on the face, so the ring gap on all sides does not offset it.
        p.drawText(faceRect, Qt::AlignCenter, text());
    }
};

} // namespace

// Default Sources make BrainTab read the application's shared services; the body gets default
// Services.
AIKnowledgeGraphView::AIKnowledgeGraphView(QList<HistoryEntry> entries, QString searchQuery, QWidget* parent)
    : AIKnowledgeGraphView(std::move(entries), std::move(searchQuery), BrainTab::Sources(), KnowledgeGraphBody::Services(), parent) {}

AIKnowledgeGraphView::AIKnowledgeGraphView(QList<HistoryEntry> entries, QString searchQuery, BrainTab::Sources sources,
                                           KnowledgeGraphBody::Services bodyServices, QWidget* parent)
    : QWidget(parent), m_tab(std::move(entries), std::move(searchQuery), std::move(sources)),
      m_bodyServices(std::move(bodyServices)), m_stack(new FadeStack(this)) {
    // paintEvent reads the theme's window colour, so appearance changes must repaint.
    Appearance::repaintOnChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_stack);
    // The placeholder stays in the stack for the widget's whole life; only the graph screen comes
    // and goes.
    m_placeholder = makePlaceholder();
    m_stack->addWidget(m_placeholder);

    connect(&m_tab, &BrainTab::changed, this, &AIKnowledgeGraphView::refresh);
    connect(&m_tab, &BrainTab::graphActiveChanged, this, &AIKnowledgeGraphView::switchScreens);
    // A new snapshot while the graph shows: the body loads it if its key differs.
    connect(&m_tab, &BrainTab::snapshotChanged, this, [this] {
        // m_body is null whenever the placeholder shows, because switchScreens clears it and the
        // QPointer clears itself if the body is destroyed.
        if (m_body)
            m_body->setEntries(m_tab.snapshotEntries());
    });
    connect(&m_tab, &BrainTab::searchQueryChanged, this, [this] {
        if (m_body)
            m_body->setSearchQuery(m_tab.searchQuery());
    });
    // The first refresh fills the count and the state row before any signal arrives; m_headerCount
    // is still null here, so the header text is skipped.
    refresh();
}

QWidget* AIKnowledgeGraphView::makePlaceholder() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("brainPlaceholder"));
    auto* column = new QVBoxLayout(view);
    column->setSpacing(20);
    column->addStretch(1);
    column->addWidget(new SymbolView(QStringLiteral("brain.head.profile"), 40, FontWeight::thin, SystemColor::secondaryLabel, view),
                      0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(new Label(QStringLiteral("Knowledge Graph"), mono(15, FontWeight::semibold), SystemColor::label, view), 0,
                     Qt::AlignHCenter);
    // refresh supplies the text; with no eliding, the whole count always shows.
    m_placeholderCount = new Label({}, mono(12), SystemColor::secondaryLabel, view);
    m_placeholderCount->setObjectName(QStringLiteral("placeholderCount"));
    m_placeholderCount->setElideMode(Qt::ElideNone);
    texts->addWidget(m_placeholderCount, 0, Qt::AlignHCenter);
    column->addLayout(texts);

    // The three state rows share one line, and refresh chooses which one is visible.
    m_stateLine = new QStackedWidget(view);
    auto* showMe = new ShowMeButton(m_stateLine);
    showMe->setObjectName(QStringLiteral("showMe"));
    // Only the tab is told; the screen switch follows from its graphActiveChanged signal.
    connect(showMe, &QAbstractButton::clicked, this, [this] { m_tab.showMe(); });
    m_showMe = new QWidget(m_stateLine);
    auto* showMeRow = new QHBoxLayout(m_showMe);
    showMeRow->setContentsMargins(0, 0, 0, 0);
    showMeRow->addWidget(showMe, 0, Qt::AlignHCenter | Qt::AlignTop);

    m_building = new QWidget(m_stateLine);
    auto* building = new QVBoxLayout(m_building);
    building->setContentsMargins(0, 0, 0, 0);
    building->setSpacing(8);
    // An indeterminate progress indicator scaled to 0.8.
    building->addWidget(new ProgressSpinner(32 * 0.8, m_building), 0, Qt::AlignHCenter);
    building->addWidget(new Label(QStringLiteral("Building your brain…"), mono(12), SystemColor::secondaryLabel, m_building), 0,
                        Qt::AlignHCenter);
    building->addStretch(1);

    m_waiting = new QWidget(m_stateLine);
    auto* waiting = new QVBoxLayout(m_waiting);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->addWidget(new Label(QStringLiteral("Waiting for brain to build…"), mono(12), SystemColor::secondaryLabel, m_waiting), 0,
                       Qt::AlignHCenter);
    waiting->addStretch(1);

    for (QWidget* state : {m_showMe, m_building, m_waiting})
        m_stateLine->addWidget(state);
    // The line is fixed at the tallest row's height, so switching between waiting, building and
    // ready never moves the stretches or the texts above.
    m_stateLine->setFixedHeight(std::max({m_showMe->sizeHint().height(), m_building->sizeHint().height(), m_waiting->sizeHint().height()}));
    column->addWidget(m_stateLine);
    column->addStretch(1);
    return view;
}

// This runs on every switch to the graph, so each showing gets new header labels and a body built
// from the tab's current snapshot, query and nodes.
QWidget* AIKnowledgeGraphView::makeGraph() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("brainGraph"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(view);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new Label(QStringLiteral("Knowledge Graph"), mono(15, FontWeight::semibold), SystemColor::label, header));
    m_headerCount = new Label({}, mono(11), SystemColor::secondaryLabel, header);
    m_headerCount->setObjectName(QStringLiteral("headerCount"));
    texts->addWidget(m_headerCount);
    // Shown with a graph whose topics could not be named, for as long as that graph shows.
    m_headerUnnamed = new Label(kTopicsUnnamedText, mono(11), SystemColor::secondaryLabel, header);
    m_headerUnnamed->setObjectName(QStringLiteral("topicsUnnamed"));
    m_headerUnnamed->setVisible(false);
    texts->addWidget(m_headerUnnamed);
    row->addLayout(texts);
    row->addStretch(1);
    column->addWidget(header);
    column->addWidget(new Divider(Qt::Horizontal, view));

    m_body = new KnowledgeGraphBodyView(m_tab.snapshotEntries(), m_tab.searchQuery(), false, m_tab.brainNodes(), m_bodyServices, view);
    column->addWidget(m_body, 1);
    // The label is the connection's context, so the connection ends when this screen's label is
    // destroyed; the line shows whenever the body reports unnamed topics.
    connect(&m_body->body(), &KnowledgeGraphBody::changed, m_headerUnnamed,
            [line = m_headerUnnamed.data(), body = &m_body->body()] { line->setVisible(body->topicsUnnamed()); });
    return view;
}

void AIKnowledgeGraphView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Run after the base handling, the tab may take a snapshot, load nodes or turn the graph on,
    // and each of these comes back here through its signals.
    m_tab.appear();
}

void AIKnowledgeGraphView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Theme::shared().color(SystemColor::windowBackground));
}

void AIKnowledgeGraphView::refresh() {
    // This count comes from the live entries of the last seven days, not from the snapshot.
    m_placeholderCount->setText(QStringLiteral("%1 pages · last 7 days").arg(m_tab.placeholderPageCount()));
    // Ready is checked first, so "Show me" stays offered even while a new build runs.
    if (m_tab.brainReady())
        m_stateLine->setCurrentWidget(m_showMe);
    else if (m_tab.isBuilding())
        m_stateLine->setCurrentWidget(m_building);
    else
        m_stateLine->setCurrentWidget(m_waiting);
    // The header exists only with a graph screen; the QPointer is null before the first one and
    // after one is destroyed.
    if (m_headerCount)
        m_headerCount->setText(QStringLiteral("%1 pages · 7D").arg(m_tab.headerPageCount()));
}

void AIKnowledgeGraphView::switchScreens() {
    // A control of the screen that goes ("Show me" pressed by the keyboard) hands the focus to the
    // tab: hidden with it, it would pass the focus on to the window's next control, the footer's
    // nickname, which the next key would then edit.
    QWidget* leaving = m_stack->currentWidget();
    if (QWidget* focus = QApplication::focusWidget(); focus && leaving && leaving->isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
    if (m_tab.graphActive()) {
        // A new screen and a new body are built each time; the previous one was discarded when it
        // left.
        m_graph = makeGraph();
        m_stack->setCurrentWidget(m_graph, Animation::easeInOut(0.2));
    } else {
        m_stack->setCurrentWidget(m_placeholder, Animation::easeInOut(0.2), FadeStack::Outgoing::discard);
        // Cleared at once, so snapshot and search signals stop reaching the outgoing body during
        // the fade.
        m_body = nullptr;
    }
    // This fills the new header's count and updates the state row for the tab's current state.
    refresh();
}

} // namespace cadrix
