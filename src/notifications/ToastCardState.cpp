/*
 * Keeps a toast card's progress, hover, add and reminder state, and emits changed after each
 * mutation so the view can redraw. The progress bar and the confetti hide run as coroutines that
 * sleep on the clock and, after waking, compare a generation counter. Stopping or restarting
 * therefore only raises a counter, and the stale coroutine exits on its next wake. appear starts
 * the bar, handleHover stops and resumes it, and addToList or chooseReminderAction each celebrate
 * at most once.
 */
#include "notifications/ToastCardState.h"

#include "notifications/CategoryAccent.h"
#include "platform/Clock.h"

#include <QPointer>

namespace cadrix {

namespace {
// Integer division gives 33 ms per tick, so thirty ticks take 990 ms.
constexpr std::chrono::milliseconds tickInterval{1000 / ToastCardState::ticksPerSecond};
}

ToastCardState::ToastCardState(ToastCard card, Clock* clock, QObject* parent)
    : QObject(parent), m_card(std::move(card)), m_clock(clock) {}

ToastCardState::~ToastCardState() {
    // Raising both counters marks any pending coroutine as stale.
    ++m_progressGeneration;
    ++m_confettiGeneration;
}

Clock& ToastCardState::clock() const { return m_clock ? *m_clock : Clock::shared(); }

QColor ToastCardState::typeColor(NotificationType type, const QString& category, ColorScheme scheme) {
    switch (type) {
    case NotificationType::userGenerated:
        return Theme::systemColor(SystemColor::green, scheme);
    case NotificationType::insight:
        return Theme::systemColor(SystemColor::orange, scheme);
    case NotificationType::recommendation:
    case NotificationType::reminder:
        break;
    }
    // Recommendations and reminders fall through to the category's accent colour.
    return categoryAccentColor(category, scheme);
}

QColor ToastCardState::typeColor(ColorScheme scheme) const {
    return typeColor(m_card.notificationType, m_card.item.category(), scheme);
}

bool ToastCardState::isReminderButtonEnabled(ReminderAction action) const {
    // Before any choice every button is enabled. After a choice, only the button of the chosen
    // action stays enabled.
    return !m_reminderSelection || *m_reminderSelection == action;
}

void ToastCardState::appear() {
    // Resetting the progress makes a card that appears again start with an empty bar.
    m_progress = 0;
    m_isPaused = false;
    startProgressTimer();
    emit changed();
}

void ToastCardState::disappear() { stopProgressTimer(); }

void ToastCardState::startProgressTimer() {
    // One timer at a time: a second one would run the bar at double speed.
    stopProgressTimer();
    m_progressRunning = true;
    // Each tick adds (1/30)/duration. For the default 5 s this is 1/150, so about 150 ticks fill
    // the bar.
    runProgress(m_progressGeneration, (1.0 / ticksPerSecond) / m_card.duration);
}

void ToastCardState::stopProgressTimer() {
    ++m_progressGeneration;
    m_progressRunning = false;
}

QCoro::Task<void> ToastCardState::runProgress(quint64 generation, double step) {
    // The card may be deleted while the coroutine sleeps. The QPointer detects that before any
    // member is touched.
    QPointer<ToastCardState> self(this);
    Clock& clock = this->clock();
    for (;;) {
        co_await clock.sleep(tickInterval);
        if (!self || m_progressGeneration != generation)
            co_return;
        // A pause that lands between ticks ends this run. Resuming starts a fresh run.
        if (m_isPaused) {
            stopProgressTimer();
            co_return;
        }
        const double next = m_progress + step;
        // The bar is clamped at 1.0 and the timer stops there, so it never overfills.
        if (next >= 1.0) {
            m_progress = 1.0;
            stopProgressTimer();
            emit changed();
            co_return;
        }
        m_progress = next;
        emit changed();
    }
}

void ToastCardState::handleHover(bool hovering) {
    m_isPaused = hovering;
    m_isHovered = hovering;
    // Leaving the card resumes the bar from its current progress rather than from zero. A bar that
    // is already full does not restart.
    if (hovering)
        stopProgressTimer();
    else if (m_progress < 1.0)
        startProgressTimer();
    emit changed();
    // The host is told only after the card's own state has changed.
    if (m_card.onHoverChanged)
        m_card.onHoverChanged(hovering);
}

void ToastCardState::view() {
    if (m_card.onView && m_card.isLive())
        m_card.onView();
}

void ToastCardState::addToList() {
    // Because m_isAdded is set before onAdd runs, a re-entrant call returns here.
    if (m_isAdded || !m_card.isLive())
        return;
    m_isAdded = true;
    emit changed();
    if (m_card.onAdd)
        m_card.onAdd();
    celebrate();
}

void ToastCardState::chooseReminderAction(ReminderAction action) {
    // Only the first reminder choice counts, and a card that is no longer live ignores it.
    if (m_reminderSelection || !m_card.isLive())
        return;
    m_reminderSelection = action;
    emit changed();
    if (m_card.onReminder)
        m_card.onReminder(action);
    celebrate();
}

void ToastCardState::celebrate() {
    m_showConfetti = true;
    emit celebrated();
    emit changed();
    // Each burst raises the counter, so an earlier hide coroutine does not cut a later burst
    // short. For example, a second burst 1.0 s after the first keeps the confetti until 2.2 s.
    hideConfettiLater(++m_confettiGeneration);
}

QCoro::Task<void> ToastCardState::hideConfettiLater(quint64 generation) {
    QPointer<ToastCardState> self(this);
    // 1.2 s becomes 1200 ms.
    co_await clock().sleep(std::chrono::milliseconds(qint64(confettiSeconds * 1000)));
    if (!self || m_confettiGeneration != generation)
        co_return;
    m_showConfetti = false;
    emit changed();
}

} // namespace cadrix
