#pragma once

#include <QWidget>

namespace cadrix {

class BrowserHistoryService;

// Stand-in for the onboarding screens until they arrive: one screen whose button finishes the
// onboarding, setting "hasCompletedOnboarding" (the main view then moves on to the history).
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingView(BrowserHistoryService& historyService, QWidget* parent = nullptr);

    void finish();
};

} // namespace cadrix
