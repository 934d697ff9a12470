/*
 * Computes a force-directed layout for topic nodes directly, with no lookup structure, so its
 * positions can be compared against the library layout. It sizes each circle from its page count
 * and seeds positions through the library's seed function. It then simulates repulsion, edge
 * springs, edge clearance and neighbour fanning under a cooling step cap. Next it separates
 * overlaps in place, and finally shifts everything so that the top-left circle edges meet the
 * padding. All state lives in index-aligned local vectors (radii, positions, forces) keyed by node
 * order.
 */
#pragma once

// The force layout computed the plain way, as a check on the fast one: every pair of nodes and every
// node against every edge, in the defined order, without any lookup structure. The fast layout must
// give exactly the same positions.

#include "graphviews/ForceLayout.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace cadrix::reference {

inline constexpr double kRadiusCurve = 1.718281828459045; // e − 1: t = 1 gives ln(e) = 1
// Each iteration multiplies the step cap by kCooling. After 150 iterations the cap is S/10 ×
// 0.95^150, about S/10 × 0.00046, so late iterations barely move anything.
inline constexpr int kIterations = 150;
inline constexpr double kCooling = 0.95;
inline constexpr double kDistanceFloor = 0.01;
// This divides the spring constant. The smaller value for same-category edges makes their pull
// stronger: d²/(0.75k) against d²/(1.1k).
inline constexpr double kSameCategoryDivisor = 0.75;
inline constexpr double kOtherCategoryDivisor = 1.1;
inline constexpr double kTwist = 0.12;
inline constexpr double kClearanceGap = 50;
inline constexpr double kClearanceStrength = 0.6;
inline constexpr double kClearancePushBack = 0.3;
inline constexpr double kSegmentFloor = 0.001;
// Fanning force per radian of angular error and per unit of distance from the hub.
inline constexpr double kFanning = 0.25 * 0.01;
// Horizontal steps are scaled by 1.8 and vertical steps by 0.7. After each step y is also
// multiplied by kFlatten, which spreads the layout wide and short.
inline constexpr double kStepX = 1.8;
inline constexpr double kStepY = 0.7;
inline constexpr double kFlatten = 0.95;
inline constexpr int kOverlapPasses = 300;
inline constexpr double kOverlapFloor = 0.001;
inline constexpr double kPerpendicularBelow = 0.01;
inline constexpr double kPi = std::numbers::pi;

// Minimal 2D vector with only the arithmetic the layout needs.
struct Vec {
    double x = 0;
    double y = 0;
    Vec operator+(Vec o) const { return {x + o.x, y + o.y}; }
    Vec operator-(Vec o) const { return {x - o.x, y - o.y}; }
    Vec operator*(double f) const { return {x * f, y * f}; }
    Vec operator/(double f) const { return {x / f, y / f}; }
    Vec& operator+=(Vec o) { x += o.x; y += o.y; return *this; }
    Vec& operator-=(Vec o) { x -= o.x; y -= o.y; return *this; }
    double dot(Vec o) const { return x * o.x + y * o.y; }
    double lengthSquared() const { return x * x + y * y; }
    double length() const { return std::sqrt(lengthSquared()); }
};

// An undirected edge between node indices v and u. sameCategory selects the spring divisor.
struct Edge {
    int v;
    int u;
    bool sameCategory;
};

// Takes nodes by value and returns them with radius and position filled in. The inputs' order is
// kept, and the index i is the same node throughout.
inline QList<TopicNode> referenceForceLayout(QList<TopicNode> nodes, double containerWidth, double minRadius = 22,
                                             double maxRadius = 58, double padding = 40) {
    // The negated comparison also rejects a NaN width. In those cases nodes come back untouched,
    // with no radius or position set.
    if (nodes.isEmpty() || !(containerWidth > 0))
        return nodes;
    const int n = int(nodes.size());

    // Circle sizes from the page counts.
    qsizetype cmin = nodes.first().urls.size();
    qsizetype cmax = cmin;
    for (const TopicNode& node : std::as_const(nodes)) {
        cmin = std::min(cmin, node.urls.size());
        cmax = std::max(cmax, node.urls.size());
    }
    // When every node has the same page count, range is 1, so t is 0 and every radius is
    // minRadius.
    const double range = cmin < cmax ? double(cmax - cmin) : 1.0;
    std::vector<double> r(n);
    for (int i = 0; i < n; ++i) {
        const double t = double(nodes[i].urls.size() - cmin) / range;
        // Logarithmic size curve. For example, with counts 1..5 a node with 3 pages has t = 0.5,
        // so r = 22 + 36 × ln(1.859) ≈ 44.3. A node with 5 pages reaches exactly 58.
        r[i] = minRadius + (maxRadius - minRadius) * std::log(1.0 + kRadiusCurve * t);
        nodes[i].radius = r[i];
    }

    const double S = forceLayoutWorldSide(containerWidth);
    // Ideal spacing: the side of an equal share of the square world per node.
    const double k = std::sqrt(S * S / double(n));

    std::vector<Vec> p(n);
    // Assumes the seed list holds at least n points in node order.
    const QList<QPointF> seeds = forceLayoutSeedPositions(nodes, containerWidth);
    for (int i = 0; i < n; ++i)
        p[i] = {seeds[i].x(), seeds[i].y()};

    // Edges, one per related pair, owned by the node that lists it first.
    QHash<QString, int> topicIndex;
    // Topic names are keys, so with duplicate names the later index wins.
    for (int i = 0; i < n; ++i)
        topicIndex.insert(nodes[i].topic, i);
    std::vector<Edge> edges;
    QSet<quint64> pairs;
    for (int i = 0; i < n; ++i) {
        for (const QString& related : std::as_const(nodes[i].relatedTopics)) {
            const auto found = topicIndex.constFind(related);
            if (found == topicIndex.constEnd())
                continue;
            const int j = *found;
            // The order-independent pair key makes A→B and B→A one edge. For example, i = 3, j = 1
            // and i = 1, j = 3 both give (1 << 32) | 3.
            const quint64 key = (quint64(std::min(i, j)) << 32) | quint64(std::max(i, j));
            if (pairs.contains(key))
                continue;
            pairs.insert(key);
            edges.push_back({i, j, nodes[i].category == nodes[j].category});
        }
    }
    // Adjacency lists built from the deduplicated edges. They feed the fanning pass.
    std::vector<std::vector<int>> neighbours(n);
    for (const Edge& e : edges) {
        neighbours[e.v].push_back(e.u);
        neighbours[e.u].push_back(e.v);
    }

    // Simulation. Forces read the positions of the start of the iteration; only the step moves them.
    std::vector<Vec> D(n);
    std::vector<std::pair<double, int>> fan;
    // The step cap starts at a tenth of the world side.
    double T = S / 10;
    for (int iteration = 0; iteration < kIterations; ++iteration) {
        std::fill(D.begin(), D.end(), Vec{});

        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j) {
                const Vec delta = p[i] - p[j];
                const double d = std::max(delta.length(), kDistanceFloor);
                const double reach = r[i] + k + r[j];
                // The magnitude is reach²/d, so it grows as nodes approach. The pair gets equal
                // and opposite pushes.
                const Vec push = delta * ((reach * reach / d) / d);
                D[i] += push;
                D[j] -= push;
            }
        }

        for (const Edge& e : edges) {
            const Vec delta = p[e.v] - p[e.u];
            const double d = std::max(delta.length(), kDistanceFloor);
            const double c = e.sameCategory ? kSameCategoryDivisor : kOtherCategoryDivisor;
            // The pull magnitude is d²/(c·k), which rises with distance and balances the reach²/d
            // repulsion.
            const Vec pull = delta * ((d * d / (c * k)) / d);
            D[e.v] -= pull;
            D[e.u] += pull;
            // A force perpendicular to the edge, opposite on each end. It turns every connected
            // pair the same way around.
            const Vec twist{-kTwist * delta.y, kTwist * delta.x};
            D[e.v] += twist;
            D[e.u] -= twist;
        }

        for (const Edge& e : edges) {
            const int a = e.v;
            const int b = e.u;
            const Vec s = p[b] - p[a];
            // Squared segment length, floored so the projection below never divides by zero for
            // coincident endpoints.
            const double L = std::max(s.lengthSquared(), kSegmentFloor);
            const double minX = std::min(p[a].x, p[b].x), maxX = std::max(p[a].x, p[b].x);
            const double minY = std::min(p[a].y, p[b].y), maxY = std::max(p[a].y, p[b].y);
            for (int c = 0; c < n; ++c) {
                if (c == a || c == b)
                    continue;
                // Farther than the clearance from the segment's box is farther from the segment.
                const double reach = r[c] + kClearanceGap;
                if (p[c].x < minX - reach || p[c].x > maxX + reach || p[c].y < minY - reach || p[c].y > maxY + reach)
                    continue;
                // t is the clamped projection of c onto the segment, so the nearest point lies
                // between a (t = 0) and b (t = 1).
                const double t = std::clamp((p[c] - p[a]).dot(s) / L, 0.0, 1.0);
                const Vec o = p[c] - (p[a] + s * t);
                const double d = std::max(o.length(), kDistanceFloor);
                const double g = r[c] + kClearanceGap;
                if (g > d) {
                    // Scales from k × 0.6 when c lies on the segment down to 0 at the clearance
                    // boundary.
                    const double P = (g - d) / g * k * kClearanceStrength;
                    const Vec e1 = o / d;
                    D[c] += e1 * P;
                    // The endpoints share 30% of the push as recoil, split by how close the
                    // nearest point is to each. At t = 0.25, a takes three times b's share.
                    D[a] -= e1 * ((1 - t) * kClearancePushBack * P);
                    D[b] -= e1 * (t * kClearancePushBack * P);
                }
            }
        }

        for (int i = 0; i < n; ++i) {
            const std::vector<int>& list = neighbours[i];
            if (list.size() < 2)
                continue;
            fan.clear();
            for (int j : list)
                fan.push_back({std::atan2(p[j].y - p[i].y, p[j].x - p[i].x), j});
            // The sort is stable, so neighbours at equal angles keep their adjacency order. This
            // makes the result deterministic.
            std::stable_sort(fan.begin(), fan.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
            const double step = 2 * kPi / double(fan.size());
            for (size_t rank = 0; rank < fan.size(); ++rank) {
                const auto [phi, j] = fan[rank];
                // Rank r targets the angle r·2π/m. For 4 neighbours, rank 1 wants π/2, and a
                // neighbour at 1.0 rad gets delta ≈ 0.571. The wrap then takes the shorter way
                // round.
                double delta = double(rank) * step - phi;
                if (delta > kPi)
                    delta -= 2 * kPi;
                if (delta < -kPi)
                    delta += 2 * kPi;
                const double dist = std::max((p[j] - p[i]).length(), 1.0);
                // Tangential force on the neighbour, scaled by its distance (at least 1). The hub
                // takes half of it in the opposite direction.
                const Vec F = Vec{-std::sin(phi), std::cos(phi)} * (delta * kFanning * dist);
                D[j] += F;
                D[i] += F * -0.5;
            }
        }

        for (int i = 0; i < n; ++i) {
            // The step runs along the force direction with length min(|force|, T). The floor keeps
            // a zero force from dividing by zero.
            const double L = std::max(D[i].length(), kDistanceFloor);
            const double s = std::min(L, T);
            const double x = p[i].x + (D[i].x / L) * s * kStepX;
            // Applying kFlatten after the step pulls y toward 0 every iteration. The clamp below
            // then holds it at padding or more.
            const double y = (p[i].y + (D[i].y / L) * s * kStepY) * kFlatten;
            p[i] = {std::max(padding, std::min(x, S - padding)), std::max(padding, std::min(y, S - padding))};
        }
        T *= kCooling;
    }

    // Overlap removal: moves happen in place, so later tests of a pass see earlier moves.
    const auto clampNode = [&](int c) {
        // Unlike the simulation clamp, this keeps the whole circle, not just its centre, inside
        // the padded world.
        p[c].x = std::max(padding + r[c], std::min(p[c].x, S - padding - r[c]));
        p[c].y = std::max(padding + r[c], std::min(p[c].y, S - padding - r[c]));
    };
    // The pushes off edges end after the first pass that does not move fewer circles off edges than
    // the pass before; the pair moves go on alone. When the circles with half the gap around each
    // need more area than the world has, they can never all lie apart: the pair moves then end once
    // 20 passes in a row have not moved fewer pairs than the fewest so far.
    double needed = 0;
    // Area each circle needs with half the gap around it, compared against the padded world's
    // area.
    for (int i = 0; i < n; ++i)
        needed += M_PI * (r[i] + kClearanceGap / 2) * (r[i] + kClearanceGap / 2);
    const bool roomForAll = needed <= (S - 2 * padding) * (S - 2 * padding);
    int fewestPairMoves = std::numeric_limits<int>::max();
    int passesWithoutFewer = 0;
    bool offEdges = true;
    int lastOffEdges = std::numeric_limits<int>::max();
    for (int pass = 0; pass < kOverlapPasses; ++pass) {
        bool moved = false;
        int pairMoves = 0;
        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j) {
                const Vec delta = p[i] - p[j];
                // Each pair is tested against the sum of the radii plus the full gap. Pairs at or
                // beyond it are skipped without a square root.
                const double g = r[i] + r[j] + kClearanceGap;
                if (delta.lengthSquared() >= g * g)
                    continue;
                const double d = std::max(delta.length(), kOverlapFloor);
                if (g > d) {
                    const double h = (g - d) * 0.5;
                    // Nodes on the same spot (two of one category seed at the same x and are flattened
                    // onto the same y) have no direction between them: they part sideways.
                    const Vec unit = d < kPerpendicularBelow ? Vec{1, 0} : delta / d;
                    p[i] += unit * h;
                    p[j] -= unit * h;
                    clampNode(i);
                    clampNode(j);
                    moved = true;
                    ++pairMoves;
                }
            }
        }
        // Stall counting starts only once the edge pushes have ended and the circles cannot all
        // fit. It uses this pass's pair count, before any edge pushes are added.
        if (!offEdges && !roomForAll) {
            if (pairMoves < fewestPairMoves) {
                fewestPairMoves = pairMoves;
                passesWithoutFewer = 0;
            } else if (++passesWithoutFewer >= 20) {
                break;
            }
        }
        int offEdgesMoved = 0;
        // Once offEdges is false, this loop does not run, offEdgesMoved stays 0, and the check
        // below keeps it false.
        for (size_t edge = 0; offEdges && edge < edges.size(); ++edge) {
            const Edge& e = edges[edge];
            const Vec pa = p[e.v];
            const Vec s = p[e.u] - pa;
            const double L = s.lengthSquared();
            // Edges whose endpoints nearly coincide have no direction to push off, so they are
            // skipped.
            if (L <= kSegmentFloor)
                continue;
            const double len = std::max(std::sqrt(L), kOverlapFloor);
            const Vec perpendicular = Vec{-s.y, s.x} / len;
            const double minX = std::min(pa.x, pa.x + s.x), maxX = std::max(pa.x, pa.x + s.x);
            const double minY = std::min(pa.y, pa.y + s.y), maxY = std::max(pa.y, pa.y + s.y);
            for (int c = 0; c < n; ++c) {
                if (c == e.v || c == e.u)
                    continue;
                const double reach = r[c] + kClearanceGap;
                if (p[c].x < minX - reach || p[c].x > maxX + reach || p[c].y < minY - reach || p[c].y > maxY + reach)
                    continue;
                const double t = std::clamp((p[c] - pa).dot(s) / L, 0.0, 1.0);
                const Vec o = p[c] - (pa + s * t);
                const double d = std::max(o.length(), kOverlapFloor);
                const double g = r[c] + kClearanceGap;
                if (g > d) {
                    // A circle whose centre lies on the segment has no offset direction, so it is
                    // moved along the edge's normal instead.
                    const Vec direction = d < kPerpendicularBelow ? perpendicular : o / d;
                    p[c] += direction * (g - d);
                    clampNode(c);
                    moved = true;
                    ++offEdgesMoved;
                }
            }
        }
        // On the first pass lastOffEdges is INT_MAX, so this can only end the edge pushes from the
        // second pass on.
        if (offEdgesMoved >= lastOffEdges)
            offEdges = false;
        lastOffEdges = offEdgesMoved;
        // A pass that moved nothing means every gap holds, so later passes would change nothing.
        if (!moved)
            break;
    }

    // The leftmost and topmost circle edges go to the padding.
    double minX = p[0].x - r[0];
    double minY = p[0].y - r[0];
    for (int i = 1; i < n; ++i) {
        minX = std::min(minX, p[i].x - r[i]);
        minY = std::min(minY, p[i].y - r[i]);
    }
    for (int i = 0; i < n; ++i)
        nodes[i].position = QPointF(p[i].x + padding - minX, p[i].y + padding - minY);
    return nodes;
}

} // namespace cadrix::reference
