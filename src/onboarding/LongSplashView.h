#pragma once

#include "onboarding/LongSplashFrame.h"
#include "onboarding/SmokeSimulation.h"
#include "onboarding/TimedSplashView.h"

namespace cadrix {

// The splash of a user who has not completed onboarding, 21.5 seconds long: smoke drifting in a
// flow of seeded noise gathers into "Tavren", a wind carries it off while the orange "Norvo" forms,
// the real word sharpens over its dots and springs to the corner; then the completion is called.
// The first showing seeds the particles and starts the clock; showing it again does not restart.
class LongSplashView : public TimedSplashView {
    Q_OBJECT
public:
    explicit LongSplashView(std::function<void()> onCompletion, QWidget* parent = nullptr);

    SmokePhase phase() const;
    const SmokeSimulation& simulation() const { return m_simulation; }

protected:
    void started() override;
    void frame() override;
    void paintEvent(QPaintEvent* event) override;

private:
    SmokeSimulation m_simulation;
    LongSplashFrame m_frame;
};

} // namespace cadrix
