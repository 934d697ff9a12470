/*
 * Shows the Day View: a stack of three pages (a skeleton while sessions load, an empty notice, and
 * a scrollable calendar with a detail area beneath it), plus a strip along the bottom for a domain
 * statistics panel. Each controller signal triggers one refresh. sessionsChanged picks the page
 * and repaints the month, displayedMonthChanged refills the day cells, selectionChanged swaps the
 * detail view and the "Select a day" notice, and domainPanelChanged creates or retires a
 * DomainFooterPanel. An AnimatedValue runs from 0 to 1 and sets how far the panel strip is open.
 * Keyboard focus among the day cells uses a single roving tab stop.
 */
#include "graphviews/SessionGraphView.h"

#include "graphviews/DayCell.h"
#include "graphviews/DomainFooterPanel.h"
#include "graphviews/SessionCalendar.h"
#include "graphviews/SessionDetailView.h"
#include "graphviews/SkeletonBox.h"
#include "graphviews/SnapshotFade.h"
#include "ui/AnimatedValue.h"
#include "ui/Button.h"
#include "ui/ContentUnavailableView.h"
#include "ui/Divider.h"
#include "ui/Fonts.h"
#include "ui/Label.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace cadrix {

namespace {

QFont mono(qreal size, FontWeight weight = FontWeight::regular) { return Fonts::system(size, weight, FontDesign::monospaced); }

// Seven flexible columns, one point apart.
QGridLayout* sevenColumns(QWidget* parent) {
    // Both the skeleton and the real grid use this helper, so the two lay out alike. Equal stretch
    // with a 10-point minimum splits the width evenly across the seven columns.
    auto* grid = new QGridLayout(parent);
    grid->setContentsMargins(8, 0, 8, 8);
    grid->setHorizontalSpacing(1);
    grid->setVerticalSpacing(1);
    for (int c = 0; c < 7; ++c) {
        grid->setColumnStretch(c, 1);
        grid->setColumnMinimumWidth(c, 10);
    }
    return grid;
}

// The widget paints its own Window-role background instead of showing whatever lies behind it.
QWidget* onWindowBackground(QWidget* widget) {
    widget->setAutoFillBackground(true);
    widget->setBackgroundRole(QPalette::Window);
    return widget;
}

} // namespace

// Every page and m_detail exist before the controller's signals are connected. The first refreshes
// show the loading page and fill the cells before any entries are given.
SessionGraphView::SessionGraphView(const QList<HistoryEntry>& entries, const QString& searchQuery,
                                   const CategoryService& categories, RecommendationGraphService& graphService,
                                   Clock& clock, QWidget* parent, SessionGraphController::Builder builder)
    : QWidget(parent), m_controller(new SessionGraphController(clock, std::move(builder), this)),
      m_categories(categories), m_graphService(graphService), m_clock(clock), m_searchQuery(searchQuery) {
    onWindowBackground(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pagesArea = new QWidget(this);
    m_pages = new QStackedLayout(m_pagesArea);
    m_loading = makeLoadingPage();
    m_pages->addWidget(m_loading);
    m_empty = new ContentUnavailableView(tr("No Sessions"), QStringLiteral("calendar.badge.clock"),
                                         tr("Sessions appear when two or more pages are visited on the same day."), this);
    m_pages->addWidget(onWindowBackground(m_empty));
    m_calendar = makeCalendarPage();
    m_pages->addWidget(m_calendar);
    column->addWidget(m_pagesArea, 1);
    // The domain panel's inset along the bottom edge: the scroll content ends above it. The panel
    // keeps its full height inside it, so that as the inset grows the panel slides up into view.
    m_panelHost = new QWidget(this);
    // Zero height means no panel and no inset.
    m_panelHost->setFixedHeight(0);
    // A resize of the strip reaches eventFilter, which places the panel again for the new width.
    m_panelHost->installEventFilter(this);
    column->addWidget(m_panelHost);
    // 0 is hidden and 1 is fully shown; each change of the value places the panel again.
    m_panelShown = new AnimatedValue(Animation::easeInOut(0.2), 0.0, this);
    connect(m_panelShown, &AnimatedValue::valueChanged, this, &SessionGraphView::placeDomainPanel);
    // The end of a slide-out drops the leaving panel. Placing once more then either closes the
    // strip to 0 or, after a slide-in, removes the fade effect.
    connect(m_panelShown, &AnimatedValue::finished, this, [this] {
        if (m_leavingPanel)
            delete m_leavingPanel;
        placeDomainPanel();
    });

    connect(m_controller, &SessionGraphController::sessionsChanged, this, &SessionGraphView::refreshContent);
    connect(m_controller, &SessionGraphController::displayedMonthChanged, this, &SessionGraphView::refreshMonth);
    connect(m_controller, &SessionGraphController::selectionChanged, this, &SessionGraphView::refreshSelection);
    connect(m_controller, &SessionGraphController::domainPanelChanged, this, &SessionGraphView::refreshDomainPanel);
    refreshContent();
    refreshMonth();
    m_controller->setEntries(entries);
}

void SessionGraphView::setEntries(const QList<HistoryEntry>& entries) {
    m_controller->setEntries(entries);
    // An open panel reads the whole list.
    if (m_panel)
        refreshDomainPanel();
}

void SessionGraphView::setSearchQuery(const QString& query) {
    m_searchQuery = query;
    // m_detail always exists, because the constructor builds the calendar page.
    m_detail->setSearchQuery(query);
}

QWidget* SessionGraphView::currentPage() const { return m_pages->currentWidget(); }

// Mirrors the calendar page's shape: 24×24 chevrons around a 90×14 title, a weekday row, and
// slotCount cells of DayCell::cellHeight. The real page therefore replaces it without the layout
// jumping.
QWidget* SessionGraphView::makeLoadingPage() {
    auto* page = onWindowBackground(new QWidget(this));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 10);
    // A width of 0 leaves the box's width to the layout's stretch.
    const auto box = [page](qreal radius, int w, int h) {
        auto* b = new SkeletonBox(radius, page);
        if (w > 0)
            b->setFixedWidth(w);
        b->setFixedHeight(h);
        return b;
    };
    header->addWidget(box(4, 24, 24));
    header->addStretch(1);
    header->addWidget(box(4, 90, 14));
    header->addStretch(1);
    header->addWidget(box(4, 24, 24));
    column->addLayout(header);

    auto* weekdays = new QHBoxLayout;
    weekdays->setContentsMargins(8, 0, 8, 4);
    weekdays->setSpacing(1);
    for (int i = 0; i < 7; ++i)
        weekdays->addWidget(box(3, 0, 10), 1);
    column->addLayout(weekdays);

    auto* gridArea = new QWidget(page);
    QGridLayout* grid = sevenColumns(gridArea);
    for (int i = 0; i < SessionCalendar::slotCount; ++i) {
        SkeletonBox* cell = box(6, 0, DayCell::cellHeight);
        // Cells 0, 5, 10 and so on are drawn at half opacity and the rest at full.
        cell->setBlockOpacity(i % 5 == 0 ? 0.5 : 1.0);
        grid->addWidget(cell, i / 7, i % 7);
    }
    column->addWidget(gridArea);
    column->addStretch(1);
    return page;
}

QWidget* SessionGraphView::makeCalendarBlock(QWidget* parent) {
    auto* block = onWindowBackground(new QWidget(parent));
    // The block is kept so that month changes can fade over it.
    m_calendarBlock = block;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 10);
    header->setSpacing(0);
    const auto chevron = [this, block](const QString& symbol, int step, const QString& name) {
        auto* button = new Button({}, Button::Style::plain, Button::ControlSize::regular, mono(12), block);
        button->setObjectName(name);
        button->setSymbol(symbol, 12);
        button->setForeground(SystemColor::secondaryLabel);
        button->setFixedSize(32, 32);
        button->setCursor(Qt::PointingHandCursor);
        button->setAction([this, step] {
            // The snapshot of the old month is taken first. changeMonth then emits
            // displayedMonthChanged, and refreshMonth redraws the cells beneath the fade within
            // the same call.
            SnapshotFade::over(m_calendarBlock, Animation::easeInOut(0.2));
            m_controller->changeMonth(step);
        });
        return button;
    };
    header->addWidget(chevron(QStringLiteral("chevron.left"), -1, QStringLiteral("previousMonth")));
    header->addStretch(1);
    m_monthTitle = new Label({}, mono(13, FontWeight::medium), SystemColor::label, block);
    m_monthTitle->setObjectName(QStringLiteral("monthTitle"));
    header->addWidget(m_monthTitle);
    header->addStretch(1);
    header->addWidget(chevron(QStringLiteral("chevron.right"), 1, QStringLiteral("nextMonth")));
    column->addLayout(header);

    auto* weekdays = new QHBoxLayout;
    weekdays->setContentsMargins(8, 0, 8, 4);
    weekdays->setSpacing(1);
    for (const QString& name : SessionCalendar::weekdaySymbols()) {
        auto* label = new Label(name, mono(10), SystemColor::secondaryLabel, block);
        label->setAlignment(Qt::AlignCenter);
        // Ignored width keeps long weekday names from widening one column past the others.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        weekdays->addWidget(label, 1);
    }
    column->addLayout(weekdays);

    auto* gridArea = new QWidget(block);
    QGridLayout* grid = sevenColumns(gridArea);
    // The cell count is fixed at slotCount; refreshMonth gives each cell its day by index.
    for (int i = 0; i < SessionCalendar::slotCount; ++i) {
        auto* cell = new DayCell(gridArea);
        connect(cell, &QAbstractButton::clicked, this, [this, cell] {
            // Blank slots outside the month ignore clicks.
            if (!cell->day())
                return;
            // The fade covers the whole viewport because selecting a day changes both the cells
            // and the detail below them.
            SnapshotFade::over(m_calendarViewport, Animation::easeInOut(0.15));
            m_controller->selectDay(*cell->day(), cell->session());
        });
        // The step is an offset into m_cells: with seven columns, +7 lands on the same weekday one
        // row down.
        connect(cell, &DayCell::stepRequested, this, [this, cell](int step) { stepDayFocus(cell, step); });
        grid->addWidget(cell, i / 7, i % 7);
        m_cells.append(cell);
    }
    column->addWidget(gridArea);
    return block;
}

QWidget* SessionGraphView::makeCalendarPage() {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Both scroll bars are hidden. widgetResizable keeps the content as wide as the viewport.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = onWindowBackground(new QWidget(scroll));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeCalendarBlock(content));
    column->addWidget(new Divider(Qt::Horizontal, content));

    // The detail area holds one of its two views at a time and takes that view's own height, so
    // "Select a day" sits right under the calendar instead of in the middle of a session's room.
    auto* selectDay = new ContentUnavailableView(tr("Select a day"), QStringLiteral("calendar"), {}, content);
    selectDay->setObjectName(QStringLiteral("selectDay"));
    // A fixed vertical policy with a 160-point minimum keeps the notice compact.
    selectDay->setMinimumHeight(160);
    selectDay->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_selectDay = onWindowBackground(selectDay);
    column->addWidget(m_selectDay);
    m_detail = new SessionDetailView(
        m_graphService, [this](const QString& domain, QDate day) { m_controller->openDomainPanel(domain, day); }, content);
    m_detail->setSearchQuery(m_searchQuery);
    // The detail stays hidden until a session is selected; refreshSelection swaps it with the
    // notice.
    m_detail->hide();
    column->addWidget(m_detail);
    // Leftover height collects below the detail instead of spreading between the rows.
    column->addStretch(1);
    scroll->setWidget(content);
    // Kept for the fade on day selection.
    m_calendarViewport = scroll->viewport();
    return scroll;
}

void SessionGraphView::refreshContent() {
    // A result replacing the skeleton eases in.
    if (m_pages->currentWidget() == m_loading && m_controller->content() != SessionGraphController::Content::loading)
        SnapshotFade::over(m_pagesArea, Animation::easeIn(0.2));
    switch (m_controller->content()) {
    case SessionGraphController::Content::loading: m_pages->setCurrentWidget(m_loading); break;
    case SessionGraphController::Content::empty: m_pages->setCurrentWidget(m_empty); break;
    case SessionGraphController::Content::calendar: m_pages->setCurrentWidget(m_calendar); break;
    }
    // The cells depend on the sessions (sessionOn and the rolling stats), so they are repainted
    // with the page.
    refreshMonth();
}

void SessionGraphView::refreshMonth() {
    m_monthTitle->setText(SessionCalendar::monthTitle(m_controller->displayedMonth()));
    const QList<std::optional<QDate>> days = m_controller->calendarDays();
    const RollingSessionStats stats = m_controller->rollingSessionStats();
    const std::optional<QDate> selected = m_controller->selectedDay();
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        // Slots beyond the list of days get no day and show blank. A cell is marked selected only
        // when its day equals the selected day.
        const std::optional<QDate> day = i < days.size() ? days[i] : std::nullopt;
        m_cells[i]->setSlot(day, day ? m_controller->sessionOn(*day) : std::nullopt, day && selected == day, stats);
    }
    // Repainting can move the selection, so the tab stop is placed again.
    placeDayTabStop();
}

void SessionGraphView::stepDayFocus(DayCell* from, int step) {
    const qsizetype to = m_cells.indexOf(from) + step;
    // Movement stays inside the grid and on real days: stepping from the first of the month onto a
    // blank slot does nothing.
    if (to < 0 || to >= m_cells.size() || !m_cells[to]->day())
        return;
    // The target becomes the tab stop and takes focus. placeDayTabStop then finds it focused and
    // turns the policy off on every other cell.
    m_cells[to]->setFocusPolicy(Qt::TabFocus);
    // The arrows move the keyboard's focus, ring and all.
    m_cells[to]->setFocus(Qt::TabFocusReason);
    placeDayTabStop();
}

void SessionGraphView::placeDayTabStop() {
    // Only one cell takes Tab: the focused day cell, otherwise the selected cell, otherwise the
    // first cell with a day. If no cell has a day, every cell gets NoFocus.
    qsizetype stop = -1;
    for (qsizetype i = 0; i < m_cells.size() && stop < 0; ++i)
        if (m_cells[i]->day() && m_cells[i]->hasFocus())
            stop = i;
    for (qsizetype i = 0; i < m_cells.size() && stop < 0; ++i)
        if (m_cells[i]->isSelected())
            stop = i;
    for (qsizetype i = 0; i < m_cells.size() && stop < 0; ++i)
        if (m_cells[i]->day())
            stop = i;
    for (qsizetype i = 0; i < m_cells.size(); ++i)
        m_cells[i]->setFocusPolicy(i == stop ? Qt::TabFocus : Qt::NoFocus);
}

void SessionGraphView::refreshSelection() {
    // The cells are redrawn first so the highlight follows the new selection.
    refreshMonth();
    const std::optional<BrowsingSession>& session = m_controller->selectedSession();
    if (!session) {
        // The detail leaves: coming back to the same session later opens it afresh.
        m_detail->clearSession();
        m_detail->hide();
        m_selectDay->show();
        return;
    }
    // The detail shows the session as the controller stored it at selection time.
    m_detail->setSession(*session);
    m_selectDay->hide();
    m_detail->show();
}

void SessionGraphView::refreshDomainPanel() {
    const std::optional<QString> domain = m_controller->insightDomain();
    if (!domain) {
        // The panel slides out downwards, fading, and is dropped at the end.
        if (m_panel) {
            // Two panels can exist at once, one leaving and one current. A new slide-out discards
            // any earlier leaving panel straight away.
            delete m_leavingPanel;
            m_leavingPanel = m_panel;
            m_panel = nullptr;
            // The panel is only deleted in the animation's finished handler, once it is fully out.
            m_panelShown->animateTo(0.0);
        }
        return;
    }
    // A panel already shown is replaced in place (another domain, day or entries).
    delete m_leavingPanel;
    delete m_panel;
    m_panel = new DomainFooterPanel(*domain, m_controller->entries(), m_controller->insightDomainDay(),
                                    [this] { m_controller->closeDomainPanel(); }, m_categories, m_clock, m_panelHost);
    m_panel->show();
    placeDomainPanel();
    m_panelShown->animateTo(1.0);
}

void SessionGraphView::placeDomainPanel() {
    // The current panel takes precedence; otherwise the leaving one is placed while it slides out.
    DomainFooterPanel* panel = m_panel ? m_panel.data() : m_leavingPanel.data();
    if (!panel) {
        m_panelHost->setFixedHeight(0);
        return;
    }
    // Before its first layout the strip can be 0 wide, so the view's width is used instead.
    const int width = m_panelHost->width() > 0 ? m_panelHost->width() : this->width();
    const int height = panel->hasHeightForWidth() ? panel->heightForWidth(width) : panel->sizeHint().height();
    // The panel always gets its full height, while the strip only grows to a share of it. For
    // example, a 200-point panel at 0.5 gets a 100-point strip that shows its top half.
    panel->setGeometry(0, 0, width, height);
    const qreal shown = m_panelShown->value();
    m_panelHost->setFixedHeight(qRound(height * shown));
    if (shown >= 1.0) {
        // A fully shown panel is drawn without any opacity effect.
        panel->setGraphicsEffect(nullptr);
        return;
    }
    // The effect is created once and then reused on every frame of the animation.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(panel->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(panel);
        panel->setGraphicsEffect(effect);
    }
    effect->setOpacity(shown);
}

bool SessionGraphView::eventFilter(QObject* watched, QEvent* event) {
    // A change of width can change heightForWidth, so the geometry and the inset are worked out
    // again.
    if (watched == m_panelHost && event->type() == QEvent::Resize)
        placeDomainPanel();
    return QWidget::eventFilter(watched, event);
}

} // namespace cadrix
