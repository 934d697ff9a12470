#pragma once

#include "models/ReminderAction.h"
#include "notifications/ToastCard.h"
#include "ui/Theme.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

namespace cadrix {

class Clock;

// What one toast card shows and how it reacts, apart from drawing: the progress bar filling over the
// card's duration (30 steps a second, paused while hovered), the title expanding while hovered, the
// single "Add to list", the single reminder action, and the confetti after either. The card reports
// to its host through the callbacks of its ToastCard and never closes itself. Main thread.
class ToastCardState : public QObject {
    Q_OBJECT
public:
    static constexpr int ticksPerSecond = 30;
    static constexpr double confettiSeconds = 1.2;

    // A null clock means the shared one at the time of use.
    explicit ToastCardState(ToastCard card, Clock* clock = nullptr, QObject* parent = nullptr);
    ~ToastCardState() override;

    const ToastCard& card() const { return m_card; }

    double progress() const { return m_progress; }
    bool isPaused() const { return m_isPaused; }
    bool isHovered() const { return m_isHovered; }
    bool isAdded() const { return m_isAdded; }
    std::optional<ReminderAction> reminderSelection() const { return m_reminderSelection; }
    bool showConfetti() const { return m_showConfetti; }
    bool isProgressRunning() const { return m_progressRunning; }

    // Whether a reminder button can still be pressed: before any choice, and the complete button
    // also once it was chosen (it stays lit).
    bool isReminderButtonEnabled(ReminderAction action) const;

    // The colour of the accent bar, the progress bar and the confetti.
    static QColor typeColor(NotificationType type, const QString& category, ColorScheme scheme);
    QColor typeColor(ColorScheme scheme) const;

    // The card came on screen: the bar starts empty and runs.
    void appear();
    // The card left the screen: the bar stops.
    void disappear();
    void handleHover(bool hovering);
    void view();
    void addToList();
    void chooseReminderAction(ReminderAction action);

signals:
    void changed();
    // A new confetti burst starts.
    void celebrated();

private:
    void startProgressTimer();
    void stopProgressTimer();
    QCoro::Task<void> runProgress(quint64 generation, double step);
    QCoro::Task<void> hideConfettiLater(quint64 generation);
    void celebrate();
    Clock& clock() const;

    ToastCard m_card;
    Clock* m_clock;
    double m_progress = 0;
    bool m_isPaused = false;
    bool m_isHovered = false;
    bool m_isAdded = false;
    std::optional<ReminderAction> m_reminderSelection;
    bool m_showConfetti = false;
    bool m_progressRunning = false;
    // Raised to stop the running progress timer or confetti hide.
    quint64 m_progressGeneration = 0;
    quint64 m_confettiGeneration = 0;
};

} // namespace cadrix
