#pragma once

#include <QCoroTask>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

namespace cadrix {

class FrameTicker;

// What both splashes share: a clock that starts when the splash first comes on screen (showing it
// again does not restart it), a frame step 60 times a second while it is shown, and the completion,
// called once when the splash's duration has passed on the shared clock, after which frames stop.
class TimedSplashView : public QWidget {
    Q_OBJECT
public:
    TimedSplashView(double durationSeconds, std::function<void()> onCompletion, QWidget* parent = nullptr);

    bool hasStarted() const { return m_start.has_value(); }
    bool isDone() const { return m_done; }
    // Seconds since the splash first came on screen (negative before); the duration once done.
    double elapsed() const;

protected:
    void showEvent(QShowEvent* event) override;
    // Runs once, when the clock starts (the view has its size).
    virtual void started() {}
    // Runs every frame while the splash is shown and not done; repaints by default.
    virtual void frame();

private:
    QCoro::Task<void> complete();

    double m_duration;
    std::function<void()> m_onCompletion;
    std::optional<std::chrono::nanoseconds> m_start;
    bool m_done = false;
    FrameTicker* m_ticker;
};

} // namespace cadrix
