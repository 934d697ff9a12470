#pragma once

#include "onboarding/OnboardingFlow.h"

#include <QWidget>

namespace cadrix {

class BrowserHistoryService;
class FadeStack;
class Label;
class OnboardingButton;
class OnboardingConfettiOverlay;

// The three onboarding screens: each an animated demonstration behind a title and a short
// explanation, with one button ("Next", then "Get Started") that throws a small confetti burst on
// every press and, on the last screen, marks onboarding as completed.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    OnboardingView(BrowserHistoryService& historyService, QWidget* parent = nullptr);
    // Tests hand in their own analytics recorder.
    OnboardingView(BrowserHistoryService& historyService, AnalyticsCapture capture, QWidget* parent = nullptr);

    OnboardingFlow& flow() const { return *m_flow; }
    OnboardingButton* button() const { return m_button; }
    Label* titleLabel() const { return m_title; }
    Label* bodyLabel() const { return m_body; }
    // The demonstration shown now.
    QWidget* demonstration() const;
    OnboardingConfettiOverlay* confetti() const { return m_confetti; }

    // Presses the screen button.
    void press() { m_flow->press(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeDemonstration(int screen);
    void showScreen(int screen, bool animated);
    void placeConfetti();

    OnboardingFlow* m_flow;
    FadeStack* m_demos;
    Label* m_title;
    Label* m_body;
    OnboardingButton* m_button;
    OnboardingConfettiOverlay* m_confetti;
    bool m_appeared = false;
};

} // namespace cadrix
