/*
 * Holds the onboarding state. press() moves m_screen from 0 up to 2, and on the last screen
 * records completion instead. Every press also restarts the confetti: it switches it off, back on
 * in the next event-loop turn, and off again after confettiMs through a coroutine on the injected
 * clock. The view reacts to the signals these steps emit.
 */
#include "onboarding/OnboardingFlow.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>

namespace cadrix {

OnboardingFlow::ScreenText OnboardingFlow::screenText(int screen) {
    switch (screen) {
    case 0:
        return {QStringLiteral("your history stays on your computer"),
                QStringLiteral("Your history is read and kept on this computer. To name topics, page titles and "
                               "addresses (without query strings) go to the AI service — never page contents.")};
    case 1:
        return {QStringLiteral("your browsing dynamically builds a knowledge graph"),
                QStringLiteral("your browsing sessions get built into clusters of topic nodes and connects related nodes.")};
    case 2:
        return {QStringLiteral("actionable to-dos and insights"),
                QStringLiteral("Your graph reveals personalized patterns and insights about your sessions.")};
    default:
        return {};
    }
}

// An empty capture falls back to the shared analytics.
OnboardingFlow::OnboardingFlow(Clock& clock, UserDefaults& defaults, AnalyticsCapture capture, QObject* parent)
    : QObject(parent), m_clock(clock), m_defaults(defaults),
      m_capture(capture ? std::move(capture) : sharedAnalyticsCapture()) {}

QString OnboardingFlow::buttonTitle() const {
    return m_screen > 1 ? QStringLiteral("Get Started") : QStringLiteral("Next");
}

void OnboardingFlow::appeared() {
    m_capture(QStringLiteral("onboarding_screen_viewed"), QJsonObject{{QStringLiteral("screen"), m_screen}});
}

void OnboardingFlow::press() {
    // A press during a burst takes that burst away and brings a new one.
    setShowConfetti(false);
    // Switching back on in a zero-delay timer makes an off→on change each time. Even with confetti
    // already showing, showConfettiChanged(true) and confettiBurst are emitted again, so a new
    // burst starts.
    QTimer::singleShot(0, this, [this] { setShowConfetti(true); });
    hideConfettiLater();

    // On the last screen the screen stays the same, and completion is captured and the flag
    // written on every press.
    if (m_screen > 1) {
        m_capture(QStringLiteral("onboarding_completed"), {});
        m_defaults.setBool(completedKey, true);
        return;
    }
    ++m_screen;
    emit currentScreenChanged(m_screen);
    m_capture(QStringLiteral("onboarding_screen_viewed"), QJsonObject{{QStringLiteral("screen"), m_screen}});
}

void OnboardingFlow::setShowConfetti(bool shown) {
    if (shown == m_showConfetti)
        return;
    m_showConfetti = shown;
    emit showConfettiChanged(shown);
    if (shown)
        emit confettiBurst();
}

void OnboardingFlow::hideConfettiLater() {
    // One second after each press, whatever happened in between.
    [](QPointer<OnboardingFlow> self, Clock& clock) -> QCoro::Task<void> {
        // The QPointer lets the coroutine outlive the flow: if the flow is destroyed during the
        // sleep, self is null and nothing is touched. The clock is held by reference and has to
        // outlive the sleep.
        co_await clock.sleep(std::chrono::milliseconds(confettiMs));
        if (self)
            self->setShowConfetti(false);
    }(this, m_clock);
}

} // namespace cadrix
