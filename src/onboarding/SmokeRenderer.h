#pragma once

#include "onboarding/SmokeParticle.h"

#include <QColor>
#include <QImage>
#include <array>
#include <vector>

class QPainter;

namespace cadrix {

// Draws the smoke particles: every visible particle a dot of its size at its opacity, the "Tavren"
// dots in the foreground colour, the "Norvo" dots turning from dark brown to the accent orange
// between 12 and 17 seconds, all softened by the canvas blur of the moment. A blurred dot is drawn
// from a small pre-blurred image per size step, remade only when the blur or a colour changes.
class SmokeRenderer {
public:
    // The colour of the "Norvo" dots at splash time t.
    static QColor norvoColor(double t);

    void draw(QPainter& painter, const std::vector<SmokeParticle>& particles, double t, const QColor& foreground,
              qreal devicePixelRatio);

private:
    static constexpr int sizeSteps = 11; // 1.5 ... 4.0 points in quarter points
    struct Sprites {
        QColor color;
        int blurKey = -1;
        qreal devicePixelRatio = 0;
        std::array<QImage, sizeSteps> images;
    };
    static void prepare(Sprites& sprites, const QColor& color, int blurKey, qreal devicePixelRatio);

    Sprites m_tavren;
    Sprites m_norvo;
};

} // namespace cadrix
