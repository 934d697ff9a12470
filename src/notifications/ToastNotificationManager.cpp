#include "notifications/ToastNotificationManager.h"

#include "backend/PostHogService.h"
#include "notifications/ToastPanel.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "ui/Fonts.h"
#include "ui/WrappedText.h"

#include <QGuiApplication>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace cadrix {

namespace {

using namespace std::chrono;

// The panel of a process that shows no windows: the cards run their cycle and report as usual.
class NoToastPanel final : public ToastPanel {
public:
    void installCard(const ToastCard&) override {}
    void place() override {}
    void fadeIn(double) override {}
    void fadeOut(double, std::function<void()> completion) override { completion(); }
    void swipeOut(double, double, std::function<void()> completion) override { completion(); }
    void orderOut() override {}
    void playSound() override {}
};

milliseconds toMilliseconds(double seconds) { return milliseconds(std::llround(std::max(0.0, seconds) * 1000.0)); }

} // namespace

ToastNotificationManager& ToastNotificationManager::shared() {
    static ToastNotificationManager* manager = new ToastNotificationManager;
    return *manager;
}

ToastNotificationManager::ToastNotificationManager(Clock* clock, QObject* parent) : QObject(parent), m_clock(clock) {}

ToastNotificationManager::~ToastNotificationManager() = default;

void ToastNotificationManager::setPanelFactory(PanelFactory factory) { m_panelFactory = std::move(factory); }

void ToastNotificationManager::setCapture(Capture capture) { m_capture = std::move(capture); }

void ToastNotificationManager::setOpenMainWindow(std::function<void()> open) { m_openMainWindow = std::move(open); }

void ToastNotificationManager::setWindowVisible(std::function<bool()> visible) { m_windowVisible = std::move(visible); }

bool ToastNotificationManager::windowVisible() const { return !m_windowVisible || m_windowVisible(); }

bool ToastNotificationManager::isSettled(int index) const {
    return m_addedIndices.contains(index) || m_dismissedIndices.contains(index) || m_unseenIndices.contains(index);
}

Clock& ToastNotificationManager::clock() const { return m_clock ? *m_clock : Clock::shared(); }

void ToastNotificationManager::capture(const QString& event, const QJsonObject& properties) {
    if (m_capture)
        m_capture(event, properties);
    else
        PostHogService::shared().capture(event, properties);
}

qreal ToastNotificationManager::measureCardHeight(const QString& title, bool hasActionRow) {
    const qreal base = hasActionRow ? 130 : 96;
    // Fonts need a GUI application; a process without one measures no title.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return base;
    const WrappedText text(title, Fonts::system(12, FontWeight::medium, FontDesign::monospaced), titleWidth);
    return base + std::max<qreal>(0, std::ceil(text.fullHeight()) - 32);
}

NotificationType ToastNotificationManager::shownType(int index) const {
    return m_typeOverride.value_or(m_items[index].notificationType());
}

std::optional<NotificationType> ToastNotificationManager::currentDisplayType() const {
    if (m_typeOverride)
        return m_typeOverride;
    if (m_currentIndex >= 0 && m_currentIndex < m_items.size())
        return m_items[m_currentIndex].notificationType();
    return std::nullopt;
}

ToastCard ToastNotificationManager::makeCard(int index) {
    const ToastDisplayable& item = m_items[index];
    ToastCard card{item, shownType(index)};
    card.index = index;
    card.total = int(m_items.size());
    card.duration = displayDuration;

    QPointer<ToastNotificationManager> self(this);
    const quint64 batch = m_batchId;
    const int token = m_panelToken;
    // A card's callbacks act only while it is the card on screen: its batch is the current one and
    // open, no swipe or close has begun since it was installed, and it has not been reported. A card
    // reported as dismissed leaves the input at once, during its exit animation too.
    auto current = [self, batch, token, index] {
        return self && self->m_batchId == batch && self->m_batchOpen && self->m_panelToken == token &&
               self->m_currentIndex == index && !self->m_dismissedIndices.contains(index);
    };
    card.acceptsInput = current;

    card.onView = [self, current] {
        if (current())
            self->openFromToast();
    };
    card.onDismiss = [self, current] {
        if (current())
            self->dismissPanel();
    };
    if (card.notificationType == NotificationType::recommendation && m_onAdd) {
        card.onAdd = [self, current, index, handler = m_onAdd, item] {
            if (current())
                self->markAdded(index, handler, item);
        };
    }
    if (card.notificationType == NotificationType::reminder && m_onReminder) {
        card.onReminder = [self, current, index, item](ReminderAction action) {
            if (current())
                self->handleReminderAction(action, index, item);
        };
    }
    card.onHoverChanged = [self, current](bool hovering) {
        if (current())
            self->setHovering(hovering);
    };
    card.height = measureCardHeight(item.title(), card.showsAddButton() || card.showsReminderButtons());
    return card;
}

void ToastNotificationManager::installCard(int index) {
    m_cardCameInView = windowVisible();
    m_panel->installCard(makeCard(index));
}

namespace {

// What identifies an item across batches: its type and its id.
std::pair<std::size_t, QUuid> identity(const ToastDisplayable& item) {
    return {item.item().index(), std::visit([](const auto& i) { return i.id; }, item.item())};
}

// Whether every item of `items` is among `shown`.
bool allAmong(const QList<ToastDisplayable>& items, const QList<ToastDisplayable>& shown) {
    return std::all_of(items.cbegin(), items.cend(), [&](const ToastDisplayable& item) {
        return std::any_of(shown.cbegin(), shown.cend(),
                           [&](const ToastDisplayable& s) { return identity(s) == identity(item); });
    });
}

} // namespace

void ToastNotificationManager::setHeld(bool held) {
    if (held == m_held)
        return;
    m_held = held;
    if (!held)
        showNextWaiting();
}

bool ToastNotificationManager::isOnScreen(const QList<ToastDisplayable>& items,
                                          std::optional<NotificationType> typeOverride) const {
    if (!m_batchOpen || typeOverride != m_typeOverride)
        return false;
    // The cards still to be seen: the one on screen and those after it, unless already reported.
    QList<ToastDisplayable> toCome;
    for (int i = std::max(0, m_currentIndex); i < m_items.size(); ++i)
        if (!isSettled(i))
            toCome.append(m_items[i]);
    return allAmong(items, toCome);
}

void ToastNotificationManager::keepUnreportedReminders(const QList<ToastDisplayable>& replacing,
                                                       std::optional<NotificationType> typeOverride) {
    if (!m_batchOpen)
        return;
    // A reminder that leaves unreported is still due; left to the next check, it could wait for
    // hours (the service keeps no timer). Those the new batch shows itself need no second card.
    QList<ToastDisplayable> kept;
    for (int i = std::max(0, m_currentIndex); i < m_items.size(); ++i)
        if (!isSettled(i) && shownType(i) == NotificationType::reminder &&
            !(typeOverride == m_typeOverride && allAmong({m_items[i]}, replacing)))
            kept.append(m_items[i]);
    if (!kept.isEmpty())
        m_waiting.prepend({kept, m_typeOverride, m_onAdd, m_onDismiss, m_onReminder});
}

void ToastNotificationManager::dropWaiting(const QList<ToastDisplayable>& shown, std::optional<NotificationType> typeOverride) {
    for (Batch& batch : m_waiting)
        if (batch.typeOverride == typeOverride)
            batch.items.removeIf([&](const ToastDisplayable& item) { return allAmong({item}, shown); });
    m_waiting.removeIf([](const Batch& batch) { return batch.items.isEmpty(); });
}

void ToastNotificationManager::showNextWaiting() {
    if (m_held || m_waiting.isEmpty() || m_batchOpen)
        return;
    Batch next = m_waiting.takeFirst();
    showToasts(next.items, next.typeOverride, std::move(next.onAdd), std::move(next.onDismiss),
               std::move(next.onReminder));
}

void ToastNotificationManager::showToasts(const QList<ToastDisplayable>& allItems,
                                          std::optional<NotificationType> typeOverride, Handler onAdd,
                                          Handler onDismiss, ReminderHandler onReminder) {
    if (allItems.isEmpty())
        return;
    // A batch is a handful of cards; whatever lies beyond is not shown (and not reported).
    const QList<ToastDisplayable> items = allItems.mid(0, maxBatchSize);
    if (m_held) {
        // Kept in order for when the panel may show; a batch already waiting is not queued twice.
        const bool waiting = std::any_of(m_waiting.cbegin(), m_waiting.cend(), [&](const Batch& b) {
            return b.typeOverride == typeOverride && allAmong(items, b.items);
        });
        if (!waiting)
            m_waiting.append({items, typeOverride, std::move(onAdd), std::move(onDismiss), std::move(onReminder)});
        return;
    }
    // The same cards shown again (a second check finding the same due reminders) would restart the
    // batch with a second sound: a batch already on screen is left as it is.
    if (isOnScreen(items, typeOverride))
        return;
    cancelCycle();
    ++m_panelToken;

    // A batch still on screen is replaced silently: its current card is not reported.
    keepUnreportedReminders(items, typeOverride);
    dropWaiting(items, typeOverride);
    m_items = items;
    m_currentIndex = 0;
    m_onAdd = std::move(onAdd);
    m_onDismiss = std::move(onDismiss);
    m_onReminder = std::move(onReminder);
    m_addedIndices.clear();
    m_dismissedIndices.clear();
    m_unseenIndices.clear();
    m_typeOverride = typeOverride;
    ++m_batchId;
    m_batchOpen = true;

    if (!m_panel)
        m_panel = m_panelFactory ? m_panelFactory() : std::make_unique<NoToastPanel>();

    installCard(0);
    m_panel->place();
    capture(QStringLiteral("notification_shown"),
            QJsonObject{{QStringLiteral("count"), int(items.size())},
                        {QStringLiteral("type"), typeOverride.value_or(items.first().notificationType()).rawValue()}});
    m_panel->playSound();
    m_panel->fadeIn(0.3);

    startItemClock(displayDuration);
    startCycle(0, displayDuration);
}

void ToastNotificationManager::startItemClock(double budget) {
    m_itemStart = clock().continuousNow();
    m_currentItemBudget = budget;
}

double ToastNotificationManager::secondsSinceItemStart() const {
    return duration<double>(clock().continuousNow() - m_itemStart).count();
}

void ToastNotificationManager::cancelCycle() {
    ++m_cycleGeneration;
    m_cycleRunning = false;
}

void ToastNotificationManager::startCycle(int start, double firstBudget) {
    cancelCycle();
    m_cycleRunning = true;
    runCycle(start, m_items, firstBudget, m_cycleGeneration);
}

QCoro::Task<void> ToastNotificationManager::runCycle(int start, QList<ToastDisplayable> items, double firstBudget,
                                                     quint64 generation) {
    QPointer<ToastNotificationManager> self(this);
    Clock& clock = this->clock();
    auto cancelled = [&] { return !self || self->m_cycleGeneration != generation; };
    const int n = int(items.size());
    for (int i = start; i < n; ++i) {
        if (i != start)
            startItemClock(displayDuration);
        co_await clock.sleep(toMilliseconds(i == start ? firstBudget : displayDuration));
        if (cancelled())
            co_return;
        // The card ran out of time: reported like a closed one, unless it was handled. A reminder
        // that came and went while no window of the application was on screen (the machine just
        // woke behind its lock screen, the application in the tray) was not seen: it stays due.
        if (!isSettled(i)) {
            if (shownType(i) == NotificationType::reminder && !m_cardCameInView && !windowVisible())
                m_unseenIndices.insert(i);
            else
                report(i);
        }
        if (cancelled())
            co_return; // the dismiss handler showed another batch
        if (i + 1 < n) {
            m_currentIndex = i + 1;
            installCard(i + 1);
            m_panel->place();
        }
    }
    m_cycleRunning = false;
    dismissPanel();
}

void ToastNotificationManager::report(int index) {
    m_dismissedIndices.insert(index);
    // The handler may show a new batch, which replaces the stored one: call a copy.
    if (const Handler handler = m_onDismiss) {
        const ToastDisplayable item = m_items[index];
        handler(item);
    }
}

void ToastNotificationManager::dismissPanel() {
    cancelCycle();
    const quint64 batch = m_batchId;
    if (m_currentIndex >= 0 && m_currentIndex < m_items.size() && !isSettled(m_currentIndex))
        report(m_currentIndex);
    if (batch != m_batchId)
        return;
    m_batchOpen = false;
    if (!m_panel)
        return;
    const int token = ++m_panelToken;
    QPointer<ToastNotificationManager> self(this);
    m_panel->fadeOut(0.25, [self, token] {
        if (self && self->m_panelToken == token) {
            self->m_panel->orderOut();
            self->showNextWaiting();
        }
    });
}

void ToastNotificationManager::handleSwipe(double direction) {
    // A swipe that reaches a closed batch (its panel fading or gone) has nothing left to dismiss.
    if (!m_batchOpen)
        return;
    cancelCycle();
    if (!m_panel)
        return;
    const quint64 batch = m_batchId;
    if (m_currentIndex >= 0 && m_currentIndex < m_items.size() && !isSettled(m_currentIndex)) {
        capture(QStringLiteral("recommendation_dismissed"), QJsonObject{{QStringLiteral("trigger"), QStringLiteral("swipe")}});
        report(m_currentIndex);
        if (batch != m_batchId)
            return;
    }
    const int next = m_currentIndex + 1;
    const bool hasNext = next < m_items.size();
    const int token = ++m_panelToken;
    QPointer<ToastNotificationManager> self(this);
    m_panel->swipeOut(direction, 0.2, [self, token, hasNext, next] {
        if (self)
            self->showItem(token, hasNext, next);
    });
}

void ToastNotificationManager::showItem(int token, bool hasNext, int next) {
    if (m_panelToken != token)
        return;
    if (!hasNext) {
        // The swipe has already faded the panel out.
        cancelCycle();
        m_batchOpen = false;
        m_panel->orderOut();
        showNextWaiting();
        return;
    }
    m_currentIndex = next;
    installCard(next);
    m_panel->place();
    m_panel->fadeIn(0.25);
    startItemClock(displayDuration);
    startCycle(next, displayDuration);
}

void ToastNotificationManager::setHovering(bool hovering) {
    // Hover of a closed batch is ignored: resuming it would report cards the user never saw.
    if (!m_panel || !m_batchOpen || m_currentIndex < 0 || m_currentIndex >= m_items.size())
        return;
    m_isHovering = hovering;
    if (hovering) {
        cancelCycle();
        m_elapsedAtPause = secondsSinceItemStart();
        return;
    }
    const double remaining = std::max(minimumResumeBudget, m_currentItemBudget - m_elapsedAtPause);
    startItemClock(remaining);
    startCycle(m_currentIndex, remaining);
}

void ToastNotificationManager::markAdded(int index, const Handler& onAdd, const ToastDisplayable& item) {
    m_addedIndices.insert(index);
    capture(QStringLiteral("recommendation_added"));
    if (onAdd)
        onAdd(item);
}

void ToastNotificationManager::handleReminderAction(ReminderAction action, int index, const ToastDisplayable& item) {
    m_addedIndices.insert(index);
    capture(QStringLiteral("reminder_action"), QJsonObject{{QStringLiteral("action"), action.rawValue()}});
    if (const ReminderHandler handler = m_onReminder)
        handler(item, action);
}

void ToastNotificationManager::openFromToast() {
    const std::optional<NotificationType> type = currentDisplayType();
    dismissPanel();
    if (m_openMainWindow)
        m_openMainWindow();
    NotificationCenter::shared().post(type == NotificationType::insight ? switchToInsightsTab : switchToTodoTab);
}

} // namespace cadrix
