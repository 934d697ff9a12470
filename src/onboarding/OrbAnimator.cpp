/*
 * Turns a route of mind-map edges into a dense list of points with running arc lengths, then maps
 * time to a point on that list. buildOrbPath must run first: it clears every list and fills the
 * samples that orbPoint searches. progressAt folds time into a 0 → 1 → 0 triangle wave, and tick
 * combines the two, then eases the camera offset toward centring the orb in the view size given to
 * buildOrbPath.
 */
#include "onboarding/OrbAnimator.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

namespace cadrix {

void OrbAnimator::buildOrbPath(const QList<MindmapEdge>& route, const QSizeF& worldSize, const QSizeF& viewSize) {
    m_segments.clear();
    m_samples.clear();
    m_cumulativeLengths.clear();
    m_totalLength = 0;
    m_screenSize = viewSize;
    m_fallbackCenter = QPointF(worldSize.width() / 2, worldSize.height() / 2);
    for (const MindmapEdge& edge : route) {
        const QPointF d = edge.to - edge.from;
        // With control points a quarter of the way in from each end, the curve stays on the
        // straight edge but moves at three quarters of the average speed at both ends.
        m_segments.append({edge.from, edge.from + 0.25 * d, edge.to - 0.25 * d, edge.to});
    }
    qreal running = 0;
    for (const auto& [p0, c1, c2, p1] : m_segments) {
        QPointF previous;
        for (int k = 0; k < samplesPerSegment; ++k) {
            // u runs from 0 to 1 inclusive, so each segment's last sample is its end point.
            const qreal u = qreal(k) / (samplesPerSegment - 1);
            const qreal v = 1 - u;
            const QPointF point = v * v * v * p0 + 3 * v * v * u * c1 + 3 * v * u * u * c2 + u * u * u * p1;
            // previous starts fresh in each segment, so no length is added across the join from
            // one segment's last sample to the next segment's first.
            if (k > 0)
                running += QLineF(previous, point).length();
            previous = point;
            m_samples.append(point);
            m_cumulativeLengths.append(running);
        }
    }
    m_totalLength = running;
    if (!m_samples.isEmpty())
        m_orbPosition = m_samples.first();
}

QPointF OrbAnimator::orbPoint(qreal progress) const {
    if (m_samples.isEmpty() || m_totalLength <= 0)
        return m_fallbackCenter;
    const qreal target = m_totalLength * progress;
    // This is a lower-bound search for the first cumulative length not below target: with lengths
    // [0, 1, 3] and target 2, low ends at 2.
    qsizetype low = 0, high = m_cumulativeLengths.size() - 1;
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (target > m_cumulativeLengths[mid])
            low = mid + 1;
        else
            high = mid;
    }
    return m_samples[std::clamp<qsizetype>(low, 0, m_samples.size() - 1)];
}

qreal OrbAnimator::progressAt(double seconds) {
    // fmod keeps the sign of a negative time: -10 s gives -0.125, then 0.875, folded to 0.125, so
    // the progress is 0.25.
    double phase = std::fmod(seconds, duration) / duration;
    if (phase < 0)
        phase += 1;
    if (phase > 0.5)
        phase = 1 - phase;
    return 2 * phase;
}

void OrbAnimator::tick(double secondsSinceStart) {
    m_progress = progressAt(secondsSinceStart);
    m_orbPosition = orbPoint(m_progress);
    const qreal targetX = m_orbPosition.x() - 0.5 * m_screenSize.width();
    const qreal targetY = m_orbPosition.y() - 0.5 * m_screenSize.height();
    // Each tick closes 5 % of the remaining gap, so a 100-point gap becomes 95, then 90.25.
    m_cameraOffset.rwidth() += 0.05 * (targetX - m_cameraOffset.width());
    m_cameraOffset.rheight() += 0.05 * (targetY - m_cameraOffset.height());
}

} // namespace cadrix
