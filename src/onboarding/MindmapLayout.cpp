/*
 * Builds a fixed mind map for a world size. It places 13 titled nodes at fractions of the world
 * and 7 small satellites at fixed polar offsets from chosen parents. Edges run from each satellite
 * to its nearest titled node, plus 12 links among titled nodes. A route of 12 legs visits each
 * titled node once.
 */
#include "onboarding/MindmapLayout.h"

#include <QtMath>
#include <array>

namespace cadrix {

namespace {
struct Labelled {
    qreal fx, fy;
    const char* title;
};
const std::array<Labelled, 13> labelled{{
    {0.50, 0.12, "🎫 Coachella Tickets"},
    {0.78, 0.22, "📺 Coachella Live Stream"},
    {0.88, 0.40, "🎤 Marlo Vance"},
    {0.62, 0.36, "🦚 The Office"},
    {0.80, 0.58, "☁️ Cloudflare DNS"},
    {0.48, 0.52, "🧠 YC Battle Game"},
    {0.28, 0.45, "🗒️ Brutalist Web Design"},
    {0.08, 0.32, "🍴 Modern dining tables"},
    {0.18, 0.62, "⚾️ Mariners vs Angels"},
    {0.32, 0.80, "🌍 Jetblue flight to NYC"},
    {0.54, 0.82, "🚄 Amtrak to NYC"},
    {0.76, 0.76, "🔒 xAI API Key"},
    {0.92, 0.88, "📈 Finviz stock screener"},
}};

struct Satellite {
    const char* id;
    int parent;
    qreal distance, angle, radius;
};
const std::array<Satellite, 7> satellites{{
    {"s1", 0, 46, -70, 12},
    {"s2", 0, 46, -20, 12},
    {"s3", 2, 36, 160, 10},
    {"s4", 3, 38, -90, 10},
    {"s5", 6, 34, 10, 10},
    {"s6", 8, 36, -30, 10},
    {"s7", 10, 36, 80, 10},
}};

// Indices into the titled table; together the 12 links join all 13 nodes into one tree.
constexpr std::array<std::pair<int, int>, 12> links{
    {{0, 1}, {0, 3}, {1, 2}, {3, 4}, {3, 5}, {5, 6}, {6, 7}, {5, 8}, {8, 9}, {9, 10}, {10, 11}, {11, 12}}};
constexpr std::array<int, 13> routeOrder{0, 1, 2, 4, 11, 12, 10, 9, 8, 6, 7, 5, 3};

// Squared distance is enough for comparing nearness.
qreal distance2(const QPointF& a, const QPointF& b) {
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}
} // namespace

MindmapLayout MindmapLayout::make(const QSizeF& world) {
    MindmapLayout layout;
    layout.worldSize = world;
    for (size_t i = 0; i < labelled.size(); ++i)
        layout.nodes.append({QStringLiteral("big%1").arg(i), QString::fromUtf8(labelled[i].title),
                             QPointF(labelled[i].fx * world.width(), labelled[i].fy * world.height()), 30});
    for (const Satellite& s : satellites) {
        const qreal a = qDegreesToRadians(s.angle);
        // Angles are in degrees with y pointing down, so negative angles place a satellite above
        // its parent. For example, s1 at −70° and distance 46 sits about 16 right of node 0 and 43
        // above it.
        const QPointF at = layout.nodes[s.parent].position + QPointF(s.distance * std::cos(a), s.distance * std::sin(a));
        layout.smallNodes.append({QString::fromLatin1(s.id), std::nullopt, at, s.radius});
    }
    for (const NodeModel& satellite : layout.smallNodes) {
        // Linked to the nearest labelled bubble at this world size (the lower index on a tie).
        qsizetype nearest = 0;
        for (qsizetype i = 1; i < layout.nodes.size(); ++i)
            if (distance2(layout.nodes[i].position, satellite.position) <
                distance2(layout.nodes[nearest].position, satellite.position))
                nearest = i;
        // The edge goes to the nearest titled node, not to the parent the satellite was placed
        // from.
        layout.edges.append({layout.nodes[nearest].position, satellite.position});
    }
    for (const auto& [a, b] : links)
        layout.edges.append({layout.nodes[a].position, layout.nodes[b].position});
    for (size_t i = 0; i + 1 < routeOrder.size(); ++i)
        layout.route.append({layout.nodes[routeOrder[i]].position, layout.nodes[routeOrder[i + 1]].position});
    return layout;
}

} // namespace cadrix
