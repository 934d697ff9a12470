#pragma once

#include "onboarding/MindmapLayout.h"
#include "onboarding/OrbAnimator.h"

#include <QList>
#include <QWidget>
#include <chrono>

namespace cadrix {

class FrameTicker;

// The second onboarding screen's illustration: a little mind map on a world 1.8 times the view's
// size, its bubbles swaying gently, travelled by a red-orange orb that a camera follows with a soft
// lag. A resize lays the map out anew and restarts the orb's trip; the camera keeps its place.
class MindmapAnimationView : public QWidget {
    Q_OBJECT
public:
    explicit MindmapAnimationView(QWidget* parent = nullptr);

    const OrbAnimator& animator() const { return m_animator; }
    MindmapLayout layout() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void tick();
    double secondsSince(std::chrono::nanoseconds start) const;
    // A bubble's sway from 0 (its place) to 1 (its random offset) and back, `duration` seconds each
    // way (ease-in-out), after `delay` seconds.
    static double drift(double seconds, double duration, double delay);

    OrbAnimator m_animator;
    FrameTicker* m_ticker;
    bool m_started = false;
    std::chrono::nanoseconds m_tripStart{0};
    std::chrono::nanoseconds m_appeared{0};
    QList<QPointF> m_smallOffsets;
    QList<QPointF> m_labelledOffsets;
};

} // namespace cadrix
