#pragma once

#include "onboarding/SmokeRenderer.h"

#include <QImage>
#include <QSizeF>

class QPainter;

namespace cadrix {

class SmokeSimulation;

// One frame of the long splash: the window colour, the particles, and the real product word at its
// opacity, blur, centre and size of the moment. Keeps the blurred word between frames.
class LongSplashFrame {
public:
    void paint(QPainter& painter, const SmokeSimulation& simulation, const QSizeF& region, double t,
               qreal devicePixelRatio);

private:
    SmokeRenderer m_renderer;
    QImage m_word;
    int m_wordKey = -1;
};

} // namespace cadrix
