#pragma once

#include "notifications/ConfettiParticle.h"

#include <QCoroTask>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <optional>

namespace cadrix {

class Clock;

// The confetti burst of a toast card: particles fly out of the centre of a canvas of `canvasSize`
// (centred in the widget), spin, fall and fade out. It starts `startDelay` seconds after it is shown
// and stops redrawing `duration` + 0.3 seconds after its start. Ignores the mouse.
class ConfettiOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr double settleSeconds = 0.3;

    ConfettiOverlay(const QColor& accentColor, int particleCount, const QSizeF& canvasSize, double duration,
                    double startDelay = 0, Clock* clock = nullptr, QWidget* parent = nullptr);
    ~ConfettiOverlay() override;

    const QList<ConfettiParticle>& particles() const { return m_particles; }
    bool isStarted() const { return m_startedAt.has_value(); }
    bool isFinished() const { return m_finished; }
    // Seconds since the start; -1 before it.
    double elapsed() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> run();
    Clock& clock() const;

    QColor m_accentColor;
    QSizeF m_canvasSize;
    double m_duration;
    double m_startDelay;
    Clock* m_clock;
    QList<ConfettiParticle> m_particles;
    std::optional<std::chrono::nanoseconds> m_startedAt;
    bool m_finished = false;
    bool m_scheduled = false;
    QTimer m_frames;
};

} // namespace cadrix
