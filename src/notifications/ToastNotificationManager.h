#pragma once

#include "models/NotificationType.h"
#include "models/ReminderAction.h"
#include "models/ToastDisplayable.h"
#include "notifications/ToastCard.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace cadrix {

class Clock;
class ToastPanel;

// The floating toast panel's owner. It shows a batch of items (to-dos, insights, reminders) one card
// at a time at the bottom right of the screen, gives each card 5 seconds, and closes the panel after
// the last one. Hovering pauses a card's clock, a sideways trackpad swipe dismisses it, and a click
// opens the main window on the Todo tab. Every card of a batch is reported at most once: to the add
// handler, to the reminder handler or, when it was clicked, swiped away or ran out of time, to the
// dismiss handler. Main thread.
class ToastNotificationManager : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const ToastDisplayable&)>;
    using ReminderHandler = std::function<void(const ToastDisplayable&, ReminderAction)>;
    using PanelFactory = std::function<std::unique_ptr<ToastPanel>()>;
    using Capture = std::function<void(const QString& event, const QJsonObject& properties)>;

    static constexpr double displayDuration = 5.0;
    static constexpr double minimumResumeBudget = 0.1;
    static constexpr qreal panelWidth = 320;
    static constexpr qreal screenMargin = 20;
    static constexpr qreal titleWidth = 231;
    // The most cards one batch shows.
    static constexpr int maxBatchSize = 8;
    static inline const QString switchToTodoTab = QStringLiteral("cadrixSwitchToTodoTab");
    static inline const QString switchToInsightsTab = QStringLiteral("cadrixSwitchToInsightsTab");

    static ToastNotificationManager& shared();

    // A null clock means the shared one at the time of use.
    explicit ToastNotificationManager(Clock* clock = nullptr, QObject* parent = nullptr);
    ~ToastNotificationManager() override;

    // How the panel is made when the first batch arrives (the application installs the window). Without
    // a factory the cards run their cycle on no screen.
    void setPanelFactory(PanelFactory factory);
    // Where the analytics events go (the analytics service by default).
    void setCapture(Capture capture);
    // Brings the main window forward when a card is clicked.
    void setOpenMainWindow(std::function<void()> open);
    // Whether a window of the application is on screen now (without one set: always). A reminder
    // card that came and ran out of time while none was is not taken as seen.
    void setWindowVisible(std::function<bool()> visible);

    // Shows a batch, replacing any batch on screen without reporting its current card. An empty list
    // does nothing. `typeOverride` is shown on every card instead of the item's own type. Reminder
    // cards of a replaced batch that were not reported yet are not dropped: they wait, and come
    // after the batch that replaced them.
    void showToasts(const QList<ToastDisplayable>& items, std::optional<NotificationType> typeOverride = std::nullopt,
                    Handler onAdd = {}, Handler onDismiss = {}, ReminderHandler onReminder = {});

    // While held (first launch, before onboarding has introduced the cards) batches wait, in order,
    // and come one after another once the hold ends.
    void setHeld(bool held);
    bool isHeld() const { return m_held; }
    int waitingBatchCount() const { return int(m_waiting.size()); }

    // Closes the panel, reporting the current card as dismissed unless it was handled.
    void dismissPanel();
    // Dismisses the current card sideways (+1 right, -1 left) and shows the next one.
    void handleSwipe(double direction);
    // Pauses (true) or resumes (false) the current card's clock.
    void setHovering(bool hovering);
    // The card actions.
    void markAdded(int index, const Handler& onAdd, const ToastDisplayable& item);
    void handleReminderAction(ReminderAction action, int index, const ToastDisplayable& item);
    void openFromToast();

    // The override when set; else the current item's own type; none without a current item.
    std::optional<NotificationType> currentDisplayType() const;

    // Height of a card's panel: 130 points with an action row, else 96, plus what the title needs
    // beyond two lines at the title width.
    static qreal measureCardHeight(const QString& title, bool hasActionRow);

    // The state of the batch, for the views and tests.
    int panelToken() const { return m_panelToken; }
    int currentIndex() const { return m_currentIndex; }
    int batchSize() const { return int(m_items.size()); }
    bool isBatchOpen() const { return m_batchOpen; }
    bool isHovering() const { return m_isHovering; }
    bool isCycleRunning() const { return m_cycleRunning; }
    double currentItemBudget() const { return m_currentItemBudget; }
    const QSet<int>& addedIndices() const { return m_addedIndices; }
    const QSet<int>& dismissedIndices() const { return m_dismissedIndices; }
    // Reminder cards that ran out of time unseen: never reported, their reminders stay due.
    const QSet<int>& unseenIndices() const { return m_unseenIndices; }
    bool hasPanel() const { return bool(m_panel); }

private:
    struct Batch {
        QList<ToastDisplayable> items;
        std::optional<NotificationType> typeOverride;
        Handler onAdd;
        Handler onDismiss;
        ReminderHandler onReminder;
    };

    // Whether every item is a card of the open batch still to be seen, shown the same way.
    bool isOnScreen(const QList<ToastDisplayable>& items, std::optional<NotificationType> typeOverride) const;
    // Whether card `index` of the open batch has been reported or set aside as unseen.
    bool isSettled(int index) const;
    // Keeps the unreported reminder cards of the open batch for after the batch that replaces it.
    void keepUnreportedReminders(const QList<ToastDisplayable>& replacing, std::optional<NotificationType> typeOverride);
    // Drops from the waiting batches the cards that `shown` shows now.
    void dropWaiting(const QList<ToastDisplayable>& shown, std::optional<NotificationType> typeOverride);
    bool windowVisible() const;
    void showNextWaiting();
    NotificationType shownType(int index) const;
    ToastCard makeCard(int index);
    void installCard(int index);
    void cancelCycle();
    void startCycle(int start, double firstBudget);
    QCoro::Task<void> runCycle(int start, QList<ToastDisplayable> items, double firstBudget, quint64 generation);
    void showItem(int token, bool hasNext, int next);
    void startItemClock(double budget);
    double secondsSinceItemStart() const;
    void report(int index);
    void capture(const QString& event, const QJsonObject& properties = {});
    Clock& clock() const;

    Clock* m_clock;
    PanelFactory m_panelFactory;
    Capture m_capture;
    std::function<void()> m_openMainWindow;
    std::function<bool()> m_windowVisible;

    std::unique_ptr<ToastPanel> m_panel;
    int m_panelToken = 0;
    QList<ToastDisplayable> m_items;
    int m_currentIndex = 0;
    Handler m_onAdd;
    Handler m_onDismiss;
    ReminderHandler m_onReminder;
    QSet<int> m_addedIndices;
    QSet<int> m_dismissedIndices;
    QSet<int> m_unseenIndices;
    // Whether a window of the application was on screen when the current card came.
    bool m_cardCameInView = true;
    std::optional<NotificationType> m_typeOverride;
    bool m_isHovering = false;
    std::chrono::nanoseconds m_itemStart{0};
    double m_currentItemBudget = displayDuration;
    double m_elapsedAtPause = 0;

    // Each batch gets a new id; a card's callbacks carry the id of their batch, and events of a batch
    // that was closed or replaced are ignored.
    quint64 m_batchId = 0;
    bool m_batchOpen = false;
    // Raised to cancel the running cycle; a cycle ends at its next wake when its number is stale.
    quint64 m_cycleGeneration = 0;
    bool m_cycleRunning = false;

    bool m_held = false;
    QList<Batch> m_waiting;
};

} // namespace cadrix
