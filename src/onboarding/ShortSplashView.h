#pragma once

#include "onboarding/ShortSplashTimeline.h"
#include "onboarding/TimedSplashView.h"

namespace cadrix {

// The short splash of later launches: the product word springs in at the centre, moves to the
// corner where the header shows it, and 2.5 seconds after the splash came on screen it calls its
// completion (timed on the shared clock), whether or not the springs have settled.
class ShortSplashView : public TimedSplashView {
    Q_OBJECT
public:
    explicit ShortSplashView(std::function<void()> onCompletion, QWidget* parent = nullptr);

    ShortSplashPhase phase() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace cadrix
