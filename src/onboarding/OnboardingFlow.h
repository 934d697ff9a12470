#pragma once

#include "onboarding/OnboardingAnalytics.h"

#include <QObject>
#include <QString>

namespace cadrix {

class Clock;
class UserDefaults;

// The onboarding screens' state: the current screen (0, 1, 2), the confetti switch of the screen
// button, the analytics events, and the "hasCompletedOnboarding" flag written when the last
// screen's button is pressed. Every press shows a fresh burst for one second.
class OnboardingFlow : public QObject {
    Q_OBJECT
    Q_PROPERTY(int currentScreen READ currentScreen NOTIFY currentScreenChanged)
    Q_PROPERTY(bool showConfetti READ showConfetti NOTIFY showConfettiChanged)
public:
    static inline const QString completedKey = QStringLiteral("hasCompletedOnboarding");
    static constexpr int screenCount = 3;
    static constexpr int confettiMs = 1000;

    struct ScreenText {
        QString title;
        QString body;
    };
    // Screens 0 to 2; any other value has empty texts.
    static ScreenText screenText(int screen);

    // `clock` times the confetti; `defaults` stores the flag; `capture` defaults to the shared analytics.
    OnboardingFlow(Clock& clock, UserDefaults& defaults, AnalyticsCapture capture = {}, QObject* parent = nullptr);

    int currentScreen() const { return m_screen; }
    bool showConfetti() const { return m_showConfetti; }
    // "Next" on the first two screens, "Get Started" on the last.
    QString buttonTitle() const;

    // The onboarding came on screen: "onboarding_screen_viewed" with screen 0 (or the current one).
    void appeared();
    // The screen button: a new confetti burst, then the next screen, or on the last screen
    // "onboarding_completed" and the flag stored at once.
    void press();

signals:
    void currentScreenChanged(int screen);
    void showConfettiChanged(bool shown);
    // The confetti turned on: a new burst begins.
    void confettiBurst();

private:
    void setShowConfetti(bool shown);
    void hideConfettiLater();

    Clock& m_clock;
    UserDefaults& m_defaults;
    AnalyticsCapture m_capture;
    int m_screen = 0;
    bool m_showConfetti = false;
};

} // namespace cadrix
