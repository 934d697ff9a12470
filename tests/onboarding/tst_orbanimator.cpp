/*
 * Checks the onboarding mindmap layout and the orb that travels its route. A layout is built for a
 * world 1.8 times a 480×820 view, and an OrbAnimator is fed that layout's route. The animator
 * samples the route into points with cumulative lengths, orbPoint maps a 0–1 fraction of the total
 * length to a sample, and tick advances the trip while easing a camera offset towards the orb. A
 * zero-size layout must leave the animator with no route and every query at the origin.
 */
#include "onboarding/MindmapLayout.h"
#include "onboarding/OrbAnimator.h"

#include <QtTest>

using namespace cadrix;

class TestOrbAnimator : public QObject {
    Q_OBJECT
    const QSizeF m_view{480, 820};
    // The world comes out as 864×1476, which is where the node positions compared below get their
    // numbers.
    const MindmapLayout m_map = MindmapLayout::make(m_view * 1.8);

    // Each test takes a fresh animator, so the trip and camera state of one test cannot leak into
    // another.
    OrbAnimator built() const {
        OrbAnimator orb;
        orb.buildOrbPath(m_map.route, m_map.worldSize, m_view);
        return orb;
    }

private slots:
    void theLayout() {
        QCOMPARE(m_map.nodes.size(), 13);
        QCOMPARE(m_map.smallNodes.size(), 7);
        QCOMPARE(m_map.edges.size(), 7 + 12);
        QCOMPARE(m_map.route.size(), 12);
        QCOMPARE(m_map.nodes[0].id, QString("big0"));
        // 0.5 × 864 = 432 across and 0.12 × 1476 = 177.12 down.
        QCOMPARE(m_map.nodes[0].position, QPointF(0.5 * 864, 0.12 * 1476));
        QCOMPARE(*m_map.nodes[0].title, QString("🎫 Coachella Tickets"));
        QVERIFY(m_map.nodes[2].title->startsWith("🎤 "));
        // s1 lies 46 points from node 0 at −70 degrees and links back to it.
        const QPointF s1 = m_map.smallNodes[0].position - m_map.nodes[0].position;
        QVERIFY(std::fabs(std::hypot(s1.x(), s1.y()) - 46) < 1e-9 && s1.y() < 0);
        QCOMPARE(m_map.edges[0].from, m_map.nodes[0].position);
        QCOMPARE(m_map.route.first().from, m_map.nodes[0].position);
        QCOMPARE(m_map.route.last().to, m_map.nodes[3].position);
    }

    void theOrbAlongTheRoute() {
        const OrbAnimator orb = built();
        // Each of the 12 route segments is expected to give 201 samples, with a segment's end and
        // the next one's start both kept.
        QCOMPARE(orb.samples().size(), 12 * 201);
        QCOMPARE(orb.orbPosition(), m_map.nodes[0].position);
        QCOMPARE(orb.orbPoint(0), m_map.nodes[0].position);
        QCOMPARE(orb.orbPoint(1), m_map.nodes[3].position);
        QCOMPARE(orb.orbPoint(2), m_map.nodes[3].position); // beyond the end: the last sample
        // Halfway: the first sample whose length reaches half the route.
        const QPointF half = orb.orbPoint(0.5);
        // indexOf returns the first equal sample, and the two checks below pin that sample on
        // either side of half the length.
        const qsizetype index = orb.samples().indexOf(half);
        QVERIFY(orb.cumulativeLengths()[index] >= orb.totalLength() / 2);
        QVERIFY(orb.cumulativeLengths()[index - 1] < orb.totalLength() / 2);
        // A segment's end is sampled twice; a length exactly on it finds the first of the pair.
        QCOMPARE(orb.samples()[200], orb.samples()[201]);
        QCOMPARE(orb.cumulativeLengths()[200], orb.cumulativeLengths()[201]);
        // Sample 200 closes the first segment at node 1, so a fraction landing exactly on its
        // cumulative length returns that node and not the next segment's start.
        QCOMPARE(orb.orbPoint(orb.cumulativeLengths()[200] / orb.totalLength()), m_map.nodes[1].position);
    }

    void theTripAndTheCamera() {
        QCOMPARE(OrbAnimator::progressAt(0), 0.0);
        // The trip rises to 1 at 40 and returns to 0 at 80, with 0.5 at the quarter points.
        QCOMPARE(OrbAnimator::progressAt(20), 0.5);
        QCOMPARE(OrbAnimator::progressAt(40), 1.0);
        QCOMPARE(OrbAnimator::progressAt(60), 0.5);
        QCOMPARE(OrbAnimator::progressAt(80), 0.0);

        OrbAnimator orb = built();
        orb.tick(0);
        const QPointF first = m_map.nodes[0].position;
        // The offset that would centre the orb: node 0 at (432, 177.12) minus the view's centre
        // (240, 410) gives (192, −232.88).
        const QSizeF gap(first.x() - 240, first.y() - 410);
        // One tick covers 5% of the gap, so the offset starts at (9.6, −11.644).
        QVERIFY(std::fabs(orb.currentCameraOffset().width() - 0.05 * gap.width()) < 1e-9);
        QVERIFY(std::fabs(orb.currentCameraOffset().height() - 0.05 * gap.height()) < 1e-9);
        // Time stays at 0, so the orb does not move and only the camera keeps closing in.
        for (int i = 0; i < 600; ++i)
            orb.tick(0);
        QVERIFY(std::fabs(orb.currentCameraOffset().width() - gap.width()) < 0.01); // the orb is centred
        // 40 is the peak of progressAt, so the orb sits on the route's last point.
        orb.tick(40);
        QCOMPARE(orb.orbPosition(), m_map.nodes[3].position);
    }

    void aZeroSizeViewHasNoRoute() {
        // A zero-size world puts every node at the origin, so every route segment has zero length.
        const MindmapLayout map = MindmapLayout::make(QSizeF(0, 0));
        for (const NodeModel& node : map.nodes)
            QCOMPARE(node.position, QPointF(0, 0));
        OrbAnimator orb;
        orb.buildOrbPath(map.route, map.worldSize, QSizeF(0, 0));
        QVERIFY(!orb.hasRoute());
        QCOMPARE(orb.orbPosition(), QPointF(0, 0));
        QCOMPARE(orb.orbPoint(0.7), QPointF(0, 0));
    }
};

QTEST_GUILESS_MAIN(TestOrbAnimator)
#include "tst_orbanimator.moc"
