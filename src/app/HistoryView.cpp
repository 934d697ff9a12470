/*
 * Lays out the history window as a full form (header, search area, the active mode's content and
 * the footer, split by hairlines) and a mini search bar, with one of the two shown at a time. The
 * view model holds the query, the active mode and the mini-mode flag, and its signals drive the
 * bars' texts, which mode view the fade stack shows, and the switch between forms. That switch
 * also reshapes and animates the top-level window. Progress strips float over the content through
 * StripOverlay instead of taking a place in the layout.
 */
#include "app/HistoryView.h"

#include "app/ProcessingStripsSection.h"
#include "backend/SupabaseService.h"
#include "graphviews/AIKnowledgeGraphView.h"
#include "graphviews/MindMapContainerView.h"
#include "history/BrowserHistoryService.h"
#include "notifications/TodoView.h"
#include "search/AISearchService.h"
#include "search/FooterBar.h"
#include "search/HeaderBar.h"
#include "search/HistoryPalette.h"
#include "search/HistoryTabView.h"
#include "search/MiniSearchView.h"
#include "search/PulsingDot.h"
#include "search/SearchBarView.h"
#include "ui/AnimatedValue.h"
#include "ui/Appearance.h"
#include "ui/Divider.h"
#include "ui/FadeStack.h"
#include "ui/Fonts.h"
#include "ui/Label.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace cadrix {

namespace {
Divider* hairline(QWidget* parent) {
    auto* divider = new Divider(Qt::Horizontal, parent);
    divider->setColor(HistoryPalette::hairline());
    divider->setFixedHeight(1);
    return divider;
}
// Keeps `overlay` (the history window's progress strips) along an edge of `anchor` (a sibling), as
// wide as it and as tall as the overlay asks to be, and lets the pointer through it: the strips come
// and go without taking room from the content, so nothing in it moves (a node panel, a graph's view).
// The overlay lies along the bottom edge, or along the top edge while the pointer is over the band
// it would cover at the bottom, so that what the pointer rests on (a page's to-do button in the
// node panel, say) stays in sight.
class StripOverlay : public QObject {
public:
    // The filter object is a child of the overlay, so it goes when the overlay does. Ignoring
    // mouse events on the overlay lets clicks reach the content beneath it.
    StripOverlay(QWidget* overlay, QWidget* anchor) : QObject(overlay), m_overlay(overlay), m_anchor(anchor) {
        overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        overlay->installEventFilter(this);
        anchor->installEventFilter(this);
        // The pointer's moves over any widget of the window (mouse moves, hovers, entries).
        qApp->installEventFilter(this);
    }

protected:
    // Placement is recomputed when the anchor moves or resizes, or when the overlay appears or its
    // size hint may have changed; in those cases the pointer is re-read from the cursor. Pointer
    // events anywhere count only while the overlay is shown and only when the position really
    // moved, so repeated events at one spot do no layout work. The base result is returned, so no
    // event is consumed here.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((watched == m_anchor && (type == QEvent::Resize || type == QEvent::Move)) ||
            (watched == m_overlay && (type == QEvent::LayoutRequest || type == QEvent::Show))) {
            m_pointer = QCursor::pos();
            place();
        } else if ((type == QEvent::MouseMove || type == QEvent::HoverMove || type == QEvent::Enter) && m_overlay->isVisible()) {
            const QPoint pointer = static_cast<QSinglePointEvent*>(event)->globalPosition().toPoint();
            if (pointer != m_pointer) {
                m_pointer = pointer;
                place();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Works in the coordinates of the shared parent. With the anchor at y 50, height 400 (bottom
    // 449) and a hint of 30, the band is y 420 to 449; a pointer at y 430 falls inside it, so the
    // band moves to y 50. The height is capped at the anchor's, and raising keeps the overlay
    // above the content.
    void place() {
        const QRect anchor = m_anchor->geometry();
        const int height = std::min(m_overlay->sizeHint().height(), anchor.height());
        QRect edge(anchor.left(), anchor.bottom() + 1 - height, anchor.width(), height);
        if (edge.contains(m_overlay->parentWidget()->mapFromGlobal(m_pointer)))
            edge.moveTop(anchor.top());
        if (m_overlay->geometry() != edge)
            m_overlay->setGeometry(edge);
        m_overlay->raise();
    }

    QWidget* m_overlay;
    QWidget* m_anchor;
    QPoint m_pointer;
};

} // namespace

HistoryView::HistoryView(BrowserHistoryService& historyService, std::function<void()> onOpenSettings, QWidget* parent,
                         HistoryViewModel* model)
    : QWidget(parent), m_model(model ? model : new HistoryViewModel(historyService)) {
    // Takes ownership of the model either way, whether it was passed in or made here.
    m_model->setParent(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // One of the two forms is shown; the hidden one takes no space, so the mini bar can be small.
    m_full = makeFullLayout(std::move(onOpenSettings));
    column->addWidget(m_full);
    m_mini = new MiniSearchView(this);
    m_mini->hide();
    column->addWidget(m_mini);

    connect(m_searchBar, &SearchBarView::textEdited, m_model, &HistoryViewModel::editQuery);
    connect(m_mini, &MiniSearchView::textEdited, m_model, &HistoryViewModel::editMiniQuery);
    connect(m_mini, &MiniSearchView::expandRequested, m_model, &HistoryViewModel::toggleMiniMode);
    // The model's AI query is copied into both bars, so text typed in one form shows in the other
    // after a switch.
    connect(m_model, &HistoryViewModel::aiQueryChanged, this, [this] {
        m_searchBar->setText(m_model->aiQuery());
        m_mini->setText(m_model->aiQuery());
    });
    AISearchService& search = m_model->searchService();
    connect(&search, &AISearchService::isSearchingChanged, this, [this] { m_searchBar->setLoading(m_model->searchService().isSearching()); });
    connect(&historyService, &BrowserHistoryService::isLoadingChanged, this,
            [this] { m_footer->setLoading(m_model->historyService().isLoading()); });
    // Sets the footer's state once now, since the signal only reports later changes.
    m_footer->setLoading(historyService.isLoading());

    connect(m_model, &HistoryViewModel::activeModeChanged, this, [this] { showMode(true); });
    // New entries go only to a current graph or mind-map view; the history tab and the to-do view
    // get nothing from here.
    connect(&historyService, &BrowserHistoryService::entriesChanged, this, [this] {
        const QList<HistoryEntry>& entries = m_model->historyService().entries();
        if (auto* graph = dynamic_cast<AIKnowledgeGraphView*>(modeContent()))
            graph->setEntries(entries);
        else if (auto* calendar = dynamic_cast<MindMapContainerView*>(modeContent()))
            calendar->setEntries(entries);
    });
    connect(m_model, &HistoryViewModel::debouncedQueryChanged, this, [this] {
        const QString query = m_model->debouncedQuery();
        if (auto* graph = dynamic_cast<AIKnowledgeGraphView*>(modeContent()))
            graph->setSearchQuery(query);
        else if (auto* calendar = dynamic_cast<MindMapContainerView*>(modeContent()))
            calendar->setSearchQuery(query);
    });
    connect(m_model, &HistoryViewModel::isMiniModeChanged, this, [this] {
        if (m_model->isMiniMode())
            enterMiniMode();
        else
            exitMiniMode();
    });
    Appearance::repaintOnChange(this);
}

HistoryView::~HistoryView() = default;

QWidget* HistoryView::makeFullLayout(std::function<void()> onOpenSettings) {
    auto* full = new QWidget(this);
    auto* column = new QVBoxLayout(full);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new HeaderBar(*m_model, full);
    column->addWidget(m_header);
    column->addWidget(hairline(full));
    column->addWidget(makeSearchArea(full));
    column->addWidget(hairline(full));

    m_content = new FadeStack(full);
    m_historyTab = new HistoryTabView(*m_model, m_content);
    m_content->addWidget(m_historyTab);
    column->addWidget(m_content, 1);

    // Every strip but the updater's (the main window shows that one).
    new StripOverlay(new ProcessingStripsSection([](const QString& id) { return id != QLatin1String("updater"); }, full), m_content);
    column->addWidget(hairline(full));
    m_footer = new FooterBar(std::move(onOpenSettings), [this] { m_model->refreshHistory(); }, full);
    column->addWidget(m_footer);
    return full;
}

QWidget* HistoryView::makeSearchArea(QWidget* parent) {
    auto* area = new QWidget(parent);
    auto* column = new QVBoxLayout(area);
    // The bar keeps room for its shade inside its own edges.
    column->setContentsMargins(8, 10, 8, 2);
    column->setSpacing(10 - 10);
    m_searchBar = new SearchBarView(tr("Ask any question about your history"), SystemColor::controlBackground,
                                    Color(SystemColor::separator).opacity(0.5), area);
    column->addWidget(m_searchBar);

    auto* status = new QHBoxLayout;
    status->setContentsMargins(8 + 4, 0, 8, 10);
    status->setSpacing(6);
    auto* dot = new PulsingDot(area);
    status->addWidget(dot, 0, Qt::AlignVCenter);
    // "Connected" while a session is held and the backend answered the last exchange (whatever its
    // status), else "Offline"; the dot turns from green to the secondary colour with it.
    auto* connection = new Label({}, Fonts::system(11, FontWeight::regular, FontDesign::monospaced), SystemColor::secondaryLabel, area);
    connection->setObjectName(QStringLiteral("connectionStatus"));
    // Connected with the label as context, so updates stop once the label is destroyed. It is
    // called once right away for the state at build time.
    const auto showConnection = [connection, dot](bool connected) {
        connection->setText(connected ? tr("Connected") : tr("Offline"));
        connection->setColor(connected ? Color(SystemColor::green).opacity(0.8) : Color(SystemColor::secondaryLabel));
        dot->setColor(connected ? Color(SystemColor::green).opacity(0.9) : Color(SystemColor::secondaryLabel));
    };
    SupabaseService& backend = SupabaseService::shared();
    showConnection(backend.isConnected());
    connect(&backend, &SupabaseService::isConnectedChanged, connection, showConnection);
    status->addWidget(connection, 0, Qt::AlignVCenter);
    status->addStretch(1);
    column->addLayout(status);
    return area;
}

QWidget* HistoryView::modeContent() const { return m_content->currentWidget(); }

// Uses the explicit hidden flag, so the mini bar counts as shown even while the whole window is
// hidden.
bool HistoryView::showsMiniBar() const { return !m_mini->isHidden(); }

// History reuses its one tab, while the other modes get a new view built from the current entries
// and debounced query. Only the history tab can equal the current widget, so only reselecting
// history returns early. Leaving history keeps the tab for later, and any other outgoing view is
// discarded.
void HistoryView::showMode(bool animated) {
    QWidget* next = nullptr;
    const QList<HistoryEntry>& entries = m_model->historyService().entries();
    switch (m_model->activeMode()) {
    case ActiveMode::history: next = m_historyTab; break;
    // The other modes are made afresh each time their tab is shown.
    case ActiveMode::aiMode: next = new AIKnowledgeGraphView(entries, m_model->debouncedQuery()); break;
    case ActiveMode::calendar: next = new MindMapContainerView(entries, m_model->debouncedQuery()); break;
    case ActiveMode::todo: next = new TodoView; break;
    }
    if (next == m_content->currentWidget())
        return;
    const bool leavingHistory = m_content->currentWidget() == m_historyTab;
    m_content->setCurrentWidget(next, animated ? std::optional(Animation::easeInOut(0.15)) : std::nullopt,
                                leavingHistory ? FadeStack::Outgoing::keep : FadeStack::Outgoing::discard);
}

void HistoryView::enterMiniMode() {
    // The forms switch even when there is no window or screen to reshape.
    m_full->hide();
    m_mini->show();
    QWidget* window = this->window();
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!window->isWindow() || !screen)
        return;
    // The frame goes to the model and the flags and size limits go to members, so exitMiniMode can
    // restore them.
    m_model->saveFrame(window->geometry());
    m_savedFlags = window->windowFlags();
    m_savedMinimum = window->minimumSize();
    m_savedMaximum = window->maximumSize();
    const QRect target = HistoryViewModel::miniFrame(screen->availableGeometry());
    // Floating above normal windows, without the window's buttons.
    const bool wasVisible = window->isVisible();
    // Changing flags hides a visible window, so it is shown again. Clearing the size limits lets
    // the window shrink to the mini frame.
    window->setWindowFlags(m_savedFlags | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (wasVisible)
        window->show();
    animateWindow(window, target);
}

void HistoryView::exitMiniMode() {
    m_mini->hide();
    m_full->show();
    QWidget* window = this->window();
    const std::optional<QRect> saved = m_model->savedFrame();
    // Nothing was saved when mini mode began without a window: there is nothing to restore.
    if (!window->isWindow() || !saved)
        return;
    const bool wasVisible = window->isVisible();
    window->setWindowFlags(m_savedFlags);
    if (wasVisible)
        window->show();
    animateWindow(window, *saved);
    // The old limits come back only when this resize animation finishes, because applying the
    // minimum first would snap the window before the animation runs. The values are copied so that
    // a later mini mode overwriting the members cannot change them, and the guarded pointer skips
    // a window destroyed meanwhile.
    const QSize minimum = m_savedMinimum;
    const QSize maximum = m_savedMaximum;
    QPointer<QWidget> target = window;
    connect(m_windowAnimation, &AnimatedValue::finished, window, [target, minimum, maximum] {
        if (target) {
            target->setMinimumSize(minimum);
            target->setMaximumSize(maximum);
        }
    });
}

void HistoryView::animateWindow(QWidget* window, const QRect& to) {
    // A running resize is stopped first, and the new one starts from wherever that one left the
    // window.
    AnimatedValue::stop(m_windowAnimation);
    const QRect from = window->geometry();
    QPointer<QWidget> target = window;
    // Each component moves linearly with t and is rounded: x from 100 to 400 at t 0.5 gives 250,
    // and a width from 900 to 360 at t 0.25 gives 765. The guarded pointer turns each step into a
    // no-op once the window is gone.
    m_windowAnimation = AnimatedValue::run(this, Animation::easeInOut(0.25), 0.0, 1.0, [target, from, to](qreal t) {
        if (!target)
            return;
        auto mix = [t](int a, int b) { return qRound(a + (b - a) * t); };
        target->setGeometry(QRect(mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
                                  mix(from.height(), to.height())));
    });
}

void HistoryView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Resolves the palette colour at every paint, so the repaint after an appearance change picks
    // up the new colour.
    p.fillRect(rect(), HistoryPalette::windowBackground().resolve());
}

} // namespace cadrix
