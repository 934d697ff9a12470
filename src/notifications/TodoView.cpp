#include "notifications/TodoView.h"

#include "platform/ProcessingStripManager.h"
#include "notifications/DetailTooltipView.h"
#include "notifications/TodoCardView.h"
#include "notifications/TodoListView.h"
#include "notifications/TodoService.h"
#include "notifications/TooltipCoordinator.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "ui/AnimatedValue.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/Divider.h"
#include "ui/Label.h"
#include "ui/ProgressSpinner.h"
#include "ui/SymbolView.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <cmath>

namespace cadrix {

namespace {

// A spinner and caption held at the vertical centre by equal stretches above and below.
QWidget* analyzingPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(new ProgressSpinner(32, page), 0, Qt::AlignHCenter);
    column->addWidget(new Label(QStringLiteral("Analyzing your browsing patterns\u2026"),
                                Fonts::system(13, FontWeight::regular, FontDesign::monospaced),
                                SystemColor::secondaryLabel, page),
                      0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// The empty state: symbol, title and a wrapped hint, centred the same way as the analysing page.
QWidget* emptyPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(new SymbolView(QStringLiteral("checklist"), 32, FontWeight::light, SystemColor::secondaryLabel, page),
                      0, Qt::AlignHCenter);
    column->addWidget(new Label(QStringLiteral("No Recommendations Yet"),
                                Fonts::system(14, FontWeight::medium, FontDesign::monospaced), SystemColor::label, page),
                      0, Qt::AlignHCenter);
    auto* hint = new Label(QStringLiteral("Click Add to list when a recommendation gets generated."),
                           Fonts::system(12, FontWeight::regular, FontDesign::monospaced), SystemColor::secondaryLabel,
                           page);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);
    column->addStretch(1);
    return page;
}

// A plain area in the window background colour.
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Reads the colour from the theme on each paint, so the row follows the current appearance.
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Theme::shared().color(SystemColor::windowBackground));
    }
};

} // namespace

// A null clock here makes runTest use Clock::shared() when the test starts.
TodoView::TodoView(QWidget* parent) : TodoView(TodoService::shared(), UserDefaults::shared(), nullptr, parent) {}

TodoView::TodoView(TodoService& service, UserDefaults& defaults, Clock* clock, QWidget* parent)
    : QWidget(parent), m_service(service), m_defaults(defaults), m_clock(clock), m_tooltips(new TooltipCoordinator(this)) {
    Appearance::repaintOnChange(this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Said at once when the saved list could not be read, so an empty tab is not taken for a lost list.
    const QString notice = TodoTabContent::loadNotice(m_service.itemsLoadFailed(), m_service.itemsKeptAside());
    // The label is always built and only hidden, so loadNoticeText() can tell shown from empty by
    // isHidden().
    m_loadNotice = new Label(notice, Fonts::system(11, FontWeight::regular, FontDesign::monospaced), SystemColor::orange, this);
    m_loadNotice->setWordWrap(true);
    m_loadNotice->setContentsMargins(16, 10, 16, 2);
    m_loadNotice->setVisible(!notice.isEmpty());
    root->addWidget(m_loadNotice);

    auto* pages = new QWidget(this);
    // rebuild() selects pages by widget, not by index, so the order they are added in is free.
    m_pages = new QStackedLayout(pages);
    m_analyzing = analyzingPage(pages);
    m_empty = emptyPage(pages);
    m_scroll = new QScrollArea(pages);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // Both scroll bars are hidden, but the vertical one still tracks the offset, and placeTooltip
    // listens to its value.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The list shares the coordinator, so a card opening its details changes the state that
    // placeTooltip reads.
    m_list = new TodoListView(m_service, *m_tooltips, m_scroll);
    m_scroll->setWidget(m_list);
    m_pages->addWidget(m_analyzing);
    m_pages->addWidget(m_scroll);
    m_pages->addWidget(m_empty);
    root->addWidget(pages, 1);

    // The developer bar: a divider over a row on the window background.
    m_developerBar = new QWidget(this);
    auto* barColumn = new QVBoxLayout(m_developerBar);
    barColumn->setContentsMargins(0, 0, 0, 0);
    barColumn->setSpacing(0);
    barColumn->addWidget(new Divider(Qt::Horizontal, m_developerBar));
    auto* barRow = new Backdrop(m_developerBar);
    auto* row = new QHBoxLayout(barRow);
    row->setContentsMargins(16, 8, 16, 8);
    auto* test = new Button(QStringLiteral("Test Notification"), Button::Style::plain, Button::ControlSize::small,
                            Fonts::system(11, FontWeight::regular, FontDesign::monospaced), barRow);
    test->setSymbol(QStringLiteral("bell.badge"), 11);
    test->setForeground(SystemColor::secondaryLabel);
    test->setAction([this] { startTestNotification(); });
    m_testButton = test;
    m_testProgress = new QWidget(barRow);
    auto* progressRow = new QHBoxLayout(m_testProgress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(6);
    progressRow->addWidget(new ProgressSpinner(16, m_testProgress));
    progressRow->addWidget(new Label(QStringLiteral("Notification firing in ~10s \u2014 close the window to test"),
                                     Fonts::system(10, FontWeight::regular, FontDesign::monospaced),
                                     SystemColor::secondaryLabel, m_testProgress));
    row->addWidget(test);
    row->addWidget(m_testProgress);
    row->addStretch(1);
    barColumn->addWidget(barRow);
    root->addWidget(m_developerBar);

    // An analysing change alone can switch between the analysing and empty pages, so it rebuilds
    // too.
    connect(&m_service, &TodoService::itemsChanged, this, &TodoView::rebuild);
    connect(&m_service, &TodoService::isAnalyzingChanged, this, &TodoView::rebuild);
    // Only the developer key matters; every other settings change is ignored.
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == developerModeKey)
            updateDeveloperBar();
    });
    // The bubble must follow its card when the active card changes, cards move or the list
    // scrolls.
    connect(m_tooltips, &TooltipCoordinator::changed, this, &TodoView::placeTooltip);
    connect(m_list, &TodoListView::cardsMoved, this, &TodoView::placeTooltip);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &TodoView::placeTooltip);

    // Sets the first state before any signal arrives.
    updateDeveloperBar();
    rebuild();
}

TodoView::~TodoView() = default;

QList<TodoCardView*> TodoView::cards() const { return m_list->cards(); }

QStringList TodoView::sectionHeaders() const { return m_list->sectionHeaders(); }

QList<QRect> TodoView::sectionHeaderRects() const { return m_list->sectionHeaderRects(); }

DetailTooltipView* TodoView::tooltip() const {
    // A bubble still visible but fading out counts as closed.
    return m_tooltip && m_tooltip->isVisible() && !m_tooltipLeaving ? m_tooltip.data() : nullptr;
}

QString TodoView::loadNoticeText() const { return m_loadNotice->isHidden() ? QString() : m_loadNotice->text(); }

bool TodoView::isDeveloperBarShown() const { return !m_developerBar->isHidden(); }

void TodoView::rebuild() {
    m_content = TodoTabContent::choose(m_service.items(), m_service.isAnalyzing());
    switch (m_content.kind) {
    case TodoTabContent::Kind::analyzing: m_pages->setCurrentWidget(m_analyzing); break;
    case TodoTabContent::Kind::list: m_pages->setCurrentWidget(m_scroll); break;
    case TodoTabContent::Kind::empty: m_pages->setCurrentWidget(m_empty); break;
    }

    // Cards move and leave with an ease only where the list is seen.
    m_list->setSections(m_content.open, m_content.completed, m_list->isVisible());
    placeTooltip();
}

void TodoView::placeTooltip() {
    const std::optional<QUuid> active = m_tooltips->activeID();
    // No active id gives an empty rect. An empty card rect, or any page but the list, fades the
    // bubble out instead of placing it.
    const QRect card = active ? m_list->cardGeometry(*active) : QRect();
    if (card.isEmpty() || m_content.kind != TodoTabContent::Kind::list) {
        fadeTooltip(false);
        return;
    }
    // The bubble is made once and reused with new content. It starts hidden under an opacity
    // effect so fadeTooltip can show it and fade it. Clicking it closes it through the
    // coordinator.
    if (!m_tooltip) {
        m_tooltip = new DetailTooltipView(m_tooltips->title(), m_tooltips->detail(), m_tooltips->accentColor(), this);
        m_tooltip->setGraphicsEffect(new QGraphicsOpacityEffect(m_tooltip));
        m_tooltip->hide();
        connect(m_tooltip, &DetailTooltipView::clicked, m_tooltips, &TooltipCoordinator::close);
    } else {
        m_tooltip->setContent(m_tooltips->title(), m_tooltips->detail(), m_tooltips->accentColor());
    }
    // The list's offset in this view includes the scroll position, so a scrolled card maps to
    // where it is seen.
    const QRectF cardRect = TodoCardView::cardRectIn(card).translated(m_list->mapTo(this, QPoint(0, 0)));
    const QPointF origin = TooltipCoordinator::placement(cardRect, width(), m_tooltip->bubbleHeight());
    // The widget is moved up and left by its shade margin so the bubble itself, not its shadow
    // margin, lands at the origin.
    m_tooltip->move((origin - QPointF(DetailTooltipView::shadeMargin, DetailTooltipView::shadeMargin)).toPoint());
    fadeTooltip(true);
    // Keeps the bubble above the pages and the developer bar.
    m_tooltip->raise();
}

void TodoView::fadeTooltip(bool in) {
    if (!m_tooltip)
        return;
    auto* effect = static_cast<QGraphicsOpacityEffect*>(m_tooltip->graphicsEffect());
    const bool shown = m_tooltip->isVisible() && !m_tooltipLeaving;
    // Asking for the state the bubble already heads to does nothing, so repeated placements don't
    // restart the fade.
    if (in == shown)
        return;
    m_tooltipLeaving = !in;
    // The running fade is stopped and the new one starts from the current opacity. A fade-out
    // stopped at 0.5 and then reversed runs 0.5 to 1 with no jump.
    AnimatedValue::stop(m_tooltipFade);
    if (in)
        m_tooltip->show();
    // The guarded pointer makes the end handler do nothing if the bubble is gone. Only a finished
    // fade-out hides it.
    const QPointer<DetailTooltipView> bubble(m_tooltip);
    m_tooltipFade = AnimatedValue::run(
        m_tooltip, Animation::easeInOut(tooltipFadeSeconds), effect ? effect->opacity() : 1, in ? 1 : 0,
        [effect](qreal v) {
            if (effect)
                effect->setOpacity(v);
        },
        [bubble, in] {
            if (bubble && !in)
                bubble->hide();
        });
}

void TodoView::updateDeveloperBar() {
    // The bar follows the setting. The button and the progress row swap while a test is scheduled,
    // so only one shows.
    m_developerBar->setVisible(m_defaults.boolValue(developerModeKey, false));
    m_testButton->setVisible(!m_testScheduled);
    m_testProgress->setVisible(m_testScheduled);
}

void TodoView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every time the tab comes on screen, its to-dos count as seen.
    m_service.setUnseenCount(0);
}

void TodoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTooltip();
}

void TodoView::startTestNotification() {
    // A second press while a test is scheduled is ignored.
    if (m_testScheduled)
        return;
    runTest();
}

QCoro::Task<void> TodoView::runTest() {
    // The view can be destroyed during the sleep. The service and clock are taken before the first
    // await so they are not reached through this afterwards.
    QPointer<TodoView> self(this);
    TodoService* service = &m_service;
    Clock& clock = m_clock ? *m_clock : Clock::shared();
    // Set before the strip shows, so the button is replaced by the progress row at once.
    m_testScheduled = true;
    updateDeveloperBar();
    ProcessingStripManager& strips = ProcessingStripManager::shared();
    strips.show({testStripId, QStringLiteral("test notification in 3s\u2026"), ProcessingStripManager::Tone::purple, std::nullopt, {}});
    // The run goes on when the tab goes away.
    co_await clock.sleep(std::chrono::seconds(3));
    // The strip is hidden before the service call, which shows its toast in its place.
    strips.hide(testStripId);
    co_await service->sendTestRecommendation();
    // If the view went away meanwhile, its members are not touched.
    if (!self)
        co_return;
    m_testScheduled = false;
    updateDeveloperBar();
}

} // namespace cadrix
