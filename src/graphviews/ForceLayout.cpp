#include "graphviews/ForceLayout.h"

#include "platform/PrivateThreadPool.h"
#include "platform/ThreadTeam.h"

#include <QHash>
#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <cmath>
#include <bit>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <numbers>
#include <vector>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace cadrix {

namespace {

constexpr double kRadiusCurve = 1.718281828459045; // e − 1: t = 1 gives ln(e) = 1
constexpr int kIterations = 150;
constexpr double kCooling = 0.95;
constexpr double kDistanceFloor = 0.01;
constexpr double kSameCategoryDivisor = 0.75;
constexpr double kOtherCategoryDivisor = 1.1;
constexpr double kTwist = 0.12;
constexpr double kClearanceGap = 50;
constexpr double kClearanceStrength = 0.6;
constexpr double kClearancePushBack = 0.3;
constexpr double kSegmentFloor = 0.001;
constexpr double kFanning = 0.25 * 0.01;
constexpr double kStepX = 1.8;
constexpr double kStepY = 0.7;
constexpr double kFlatten = 0.95;
constexpr int kOverlapPasses = 300;
constexpr double kOverlapFloor = 0.001;
constexpr double kPerpendicularBelow = 0.01;
constexpr double kPi = std::numbers::pi;
// The simulation splits the edges, and the nodes, into shares of at least this many, computed on the
// layout's threads: at most so many shares of edges per thread (and one of nodes, which reads the
// pushes of all edges).
constexpr size_t kPerShare = 16;
constexpr size_t kSharesPerThread = 8;
// The repulsion goes in runs of the nodes, this many per thread.
constexpr size_t kRepulsionRunsPerThread = 4;
// How many clearance pushes are held at once, at most (the node pushed, 4 bytes, and a few bytes per
// edge): on a crowded drawing nearly every node lies near nearly every edge, and the pushes of an
// iteration grow with their product, so the edges are then measured and added up in rounds of this
// many pushes. A round holds a part of that product, so that a drawing of a few thousand nodes
// takes one or two rounds an iteration, every round a stage more for the threads, and never more
// than 32 MB of pushes (a round may take twice what it planned).
constexpr size_t kPushesPerNodeOrEdge = 64;
constexpr size_t kPairsPerPushHeld = 4;
constexpr size_t kFewestPushesHeld = size_t(1) << 16;
constexpr size_t kMostPushesHeld = size_t(1) << 22;
// How much farther than any can reach the overlap removal looks a node's partners up.
constexpr double kPartnerSlack = 60;
// At most how many partners a node has on average when the overlap removal looks all up together.
constexpr size_t kPartnersPerNode = 64;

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

struct Edge {
    int v;
    int u;
    bool sameCategory;
};

// Category names in ascending order of their Unicode scalar values.
bool scalarLess(const QString& a, const QString& b) {
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

// Storage that starts on a cache line, so that threads that write the values of separate runs of
// eight never write the same line.
template<typename T>
struct CacheLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t kLine{64};
    CacheLineAllocator() = default;
    template<typename U>
    CacheLineAllocator(const CacheLineAllocator<U>&) {}
    T* allocate(size_t count) { return static_cast<T*>(::operator new(count * sizeof(T), kLine)); }
    void deallocate(T* p, size_t) { ::operator delete(p, kLine); }
    bool operator==(const CacheLineAllocator&) const { return true; }
};
using Values = std::vector<double, CacheLineAllocator<double>>;
// The nodes a thread takes at a time start at a multiple of this, so that their values begin on a
// cache line of their own.
constexpr size_t kNodesPerLine = 8;

// Positions as two arrays, x and y, so that a scan over the nodes reads only what it needs.
struct Positions {
    explicit Positions(int n) : x(size_t(n)), y(size_t(n)) {}
    Vec operator[](int i) const { return {x[size_t(i)], y[size_t(i)]}; }
    void set(int i, Vec v) {
        x[size_t(i)] = v.x;
        y[size_t(i)] = v.y;
    }
    Values x;
    Values y;
};

// The nodes in a grid of cells over the world, each cell a list of its nodes and their places in
// no particular order, and for every row a bit per cell that holds a node, so that a query skips
// empty cells. It follows single moves, so a query always sees the current positions. A query
// visits, row by row, the nodes of the cells that the part of the row it covers touches, with their
// places, in no particular order.
class NodeGrid {
public:
    NodeGrid(const Positions& p, double side, double rowHeight, double columnWidth)
        : m_p(p), m_rows(int(std::clamp(std::ceil(side / rowHeight), 1.0, double(kMaxRows)))),
          m_columns(int(std::clamp(std::ceil(side / columnWidth), 1.0, double(kMaxColumns)))),
          m_words((m_columns + 63) / 64), m_rowHeight(std::max(rowHeight, side / m_rows)),
          m_perRow(1 / m_rowHeight), m_perColumn(1 / std::max(columnWidth, side / m_columns)),
          m_cells(size_t(m_rows) * size_t(m_columns)), m_filled(size_t(m_rows) * size_t(m_words)),
          m_slot(p.x.size()), m_cellOf(p.x.size()) {}

    void placeAll() {
        for (std::vector<Entry>& cell : m_cells)
            cell.clear();
        std::fill(m_filled.begin(), m_filled.end(), 0);
        for (int i = 0; i < int(m_p.x.size()); ++i)
            link(i, cellAt(i));
    }

    // Puts node i in its cell after it moved.
    void moved(int i) {
        const int to = cellAt(i);
        if (to == m_cellOf[size_t(i)]) {
            Entry& entry = m_cells[size_t(to)][size_t(m_slot[size_t(i)])];
            entry.x = m_p.x[size_t(i)];
            entry.y = m_p.y[size_t(i)];
            return;
        }
        unlink(i);
        link(i, to);
    }

    // The nodes in [minX, maxX] × [minY, maxY], and some more of the cells that the box overlaps.
    template<typename Visit>
    void forEachInBox(double minX, double maxX, double minY, double maxY, Visit visit) const {
        const int last = row(maxY);
        for (int r = row(minY); r <= last; ++r)
            visitRow(r, minX, maxX, visit);
    }

    // The nodes within `reach` of the segment from a to b, and some more near it.
    template<typename Visit>
    void forEachNearSegment(Vec a, Vec b, double reach, Visit visit) const {
        forEachRowNearSegment(a, b, reach, [&](int r, double minX, double maxX) { visitRow(r, minX, maxX, visit); });
    }

    // Keeps the cells as they are now as runs of one array, cell after cell along a row and row after
    // row, each run by ascending node, for the queries below while no node moves.
    void keepRuns() {
        const size_t cells = size_t(m_rows) * size_t(m_columns);
        m_runStart.assign(cells + 1, 0);
        for (int i = 0; i < int(m_p.x.size()); ++i) {
            m_cellOf[size_t(i)] = cellAt(i);
            ++m_runStart[size_t(m_cellOf[size_t(i)]) + 1];
        }
        std::partial_sum(m_runStart.begin(), m_runStart.end(), m_runStart.begin());
        m_runEnd.assign(m_runStart.begin(), m_runStart.end() - 1);
        m_runNode.resize(m_p.x.size());
        for (int i = 0; i < int(m_p.x.size()); ++i)
            m_runNode[size_t(m_runEnd[size_t(m_cellOf[size_t(i)])]++)] = i;
    }

    // The nodes of the runs kept, in order.
    const std::vector<int>& runNodes() const { return m_runNode; }

    // The same nodes as forEachNearSegment, as ranges [begin, end) of the runs kept.
    template<typename Visit>
    void forEachRunNearSegment(Vec a, Vec b, double reach, Visit visit) const {
        forEachRowNearSegment(a, b, reach, [&](int r, double minX, double maxX) {
            const size_t cell = size_t(r) * size_t(m_columns);
            visit(size_t(m_runStart[cell + size_t(column(minX))]), size_t(m_runStart[cell + size_t(column(maxX)) + 1]));
        });
    }

private:
    static constexpr int kMaxRows = 256;

    // Every row that a node within `reach` of the segment from a to b can lie in, with the range of
    // x that such a node can have there.
    template<typename VisitRow>
    void forEachRowNearSegment(Vec a, Vec b, double reach, VisitRow visitRow) const {
        const Vec d = b - a;
        const double perY = 1 / d.y;
        const int last = row(std::max(a.y, b.y) + reach);
        for (int r = row(std::min(a.y, b.y) - reach); r <= last; ++r) {
            // The part of the segment within `reach` of the row.
            double t0 = 0, t1 = 1;
            if (d.y != 0) {
                const double top = (r * m_rowHeight - reach - a.y) * perY;
                const double bottom = ((r + 1) * m_rowHeight + reach - a.y) * perY;
                t0 = std::max(0.0, std::min(top, bottom));
                t1 = std::min(1.0, std::max(top, bottom));
                if (t0 > t1)
                    continue;
            }
            const double x0 = a.x + d.x * t0, x1 = a.x + d.x * t1;
            visitRow(r, std::min(x0, x1) - reach, std::max(x0, x1) + reach);
        }
    }
    static constexpr int kMaxColumns = 256;

    template<typename Visit>
    void visitRow(int r, double minX, double maxX, Visit& visit) const {
        const int first = column(minX);
        const int last = column(maxX);
        const std::vector<Entry>* cells = m_cells.data() + size_t(r) * size_t(m_columns);
        const std::uint64_t* filled = m_filled.data() + size_t(r) * size_t(m_words);
        for (int w = first >> 6; w <= last >> 6; ++w) {
            std::uint64_t bits = filled[w];
            if (w == first >> 6)
                bits &= ~std::uint64_t(0) << (first & 63);
            if (w == last >> 6 && (last & 63) != 63)
                bits &= (std::uint64_t(1) << ((last & 63) + 1)) - 1;
            for (; bits; bits &= bits - 1)
                for (const Entry& entry : cells[w * 64 + std::countr_zero(bits)])
                    visit(entry.node, entry.x, entry.y);
        }
    }

    void link(int i, int cell) {
        std::vector<Entry>& nodes = m_cells[size_t(cell)];
        m_slot[size_t(i)] = int(nodes.size());
        nodes.push_back({i, m_p.x[size_t(i)], m_p.y[size_t(i)]});
        m_cellOf[size_t(i)] = cell;
        const int c = cell % m_columns;
        m_filled[size_t(cell / m_columns) * size_t(m_words) + size_t(c >> 6)] |= std::uint64_t(1) << (c & 63);
    }

    // Takes node i out of its cell: the cell's last node takes its slot.
    void unlink(int i) {
        const int cell = m_cellOf[size_t(i)];
        std::vector<Entry>& nodes = m_cells[size_t(cell)];
        const Entry moved = nodes.back();
        nodes[size_t(m_slot[size_t(i)])] = moved;
        m_slot[size_t(moved.node)] = m_slot[size_t(i)];
        nodes.pop_back();
        if (nodes.empty()) {
            const int c = cell % m_columns;
            m_filled[size_t(cell / m_columns) * size_t(m_words) + size_t(c >> 6)] &= ~(std::uint64_t(1) << (c & 63));
        }
    }

    int cellAt(int i) const { return row(m_p.y[size_t(i)]) * m_columns + column(m_p.x[size_t(i)]); }

    // Truncation after the clamp to zero is the floor, and it never decreases as v grows, so a
    // range of coordinates covers the cells of everything in it; the queries' slack covers the
    // rounding of the rows' bounds.
    int row(double y) const { return int(std::clamp(y * m_perRow, 0.0, double(m_rows - 1))); }
    int column(double x) const { return int(std::clamp(x * m_perColumn, 0.0, double(m_columns - 1))); }

    const Positions& m_p;
    int m_rows;
    int m_columns;
    int m_words;
    double m_rowHeight;
    double m_perRow;
    double m_perColumn;
    // A node in its cell, with its place as it was when it came there or last moved.
    struct Entry {
        int node;
        double x;
        double y;
    };
    std::vector<std::vector<Entry>> m_cells; // the nodes of every cell
    std::vector<std::uint64_t> m_filled;
    std::vector<int> m_slot;               // of every node in its cell
    std::vector<int> m_cellOf;
    std::vector<int> m_runStart;
    std::vector<int> m_runEnd;
    std::vector<int> m_runNode;
};

// A set of node indices that hands them out in ascending order, the order in which the tests of the
// layout are defined.
class NodeSet {
public:
    explicit NodeSet(int n) : m_words((size_t(n) + 63) / 64) {}

    void insertIf(int i, bool inserted) { m_words[size_t(i) >> 6] |= std::uint64_t(inserted) << (i & 63); }

    // Calls take(node) for the nodes in ascending order and empties the set.
    template<typename Take>
    void drain(Take take) {
        drain(0, int(m_words.size() * 64) - 1, take);
    }

    // Calls take(first, bits) for the words of the set that hold a node, in ascending order: bit b of
    // `bits` stands for node first + b. Empties the set.
    template<typename Take>
    void drainWords(Take take) {
        for (size_t w = 0; w < m_words.size(); ++w) {
            if (m_words[w] != 0)
                take(int(w * 64), m_words[w]);
            m_words[w] = 0;
        }
    }

    // The same when every node in the set lies between `lowest` and `highest`.
    template<typename Take>
    void drain(int lowest, int highest, Take take) {
        for (size_t w = size_t(lowest) >> 6; w <= size_t(highest) >> 6; ++w) {
            for (std::uint64_t bits = m_words[w]; bits; bits &= bits - 1)
                take(int(w * 64 + size_t(std::countr_zero(bits))));
            m_words[w] = 0;
        }
    }

private:
    std::vector<std::uint64_t> m_words;
};

// Puts the nodes in [begin, end) in ascending order: a few dozen found near a place, where the
// whole drawing may hold tens of thousands, are sorted; many, in a crowd, go through the set in order.
inline void sortNodes(int* begin, int* end, NodeSet& set) {
    if (end - begin > 32) {
        const auto [lowest, highest] = std::minmax_element(begin, end);
        const int low = *lowest, high = *highest;
        if (size_t(high - low) / 64 < 4 * size_t(end - begin)) {
            for (int* k = begin; k != end; ++k)
                set.insertIf(*k, true);
            int* to = begin;
            set.drain(low, high, [&](int node) { *to++ = node; });
        } else {
            std::sort(begin, end);
        }
        return;
    }
    // Each node goes to its rank among them, without a branch that depends on their order.
    int items[32];
    const int count = int(end - begin);
    std::copy(begin, end, items);
    for (int k = 0; k < count; ++k) {
        int rank = 0;
        for (int l = 0; l < count; ++l)
            rank += int(items[l] < items[k]);
        begin[rank] = items[k];
    }
}

// Sorts a node's neighbours by angle, keeping the neighbour-list order among equal angles.
void sortByAngle(std::vector<std::pair<double, int>>& fan) {
    const auto less = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (fan.size() > 16) {
        std::stable_sort(fan.begin(), fan.end(), less);
        return;
    }
    for (size_t k = 1; k < fan.size(); ++k) {
        const auto item = fan[k];
        size_t to = k;
        while (to > 0 && less(item, fan[to - 1])) {
            fan[to] = fan[to - 1];
            --to;
        }
        fan[to] = item;
    }
}

// The arithmetic kernels of the layout: plain loops over arrays, written so that the compiler can
// run several nodes at a time. Each computes exactly what the layout defines for one node, so doing
// them in a batch changes no result. Where the processor has wider vectors they are used: square
// roots and divisions round the same at any width, and no product is fused with a sum (the file is
// compiled without contraction).
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
#define KERNEL __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define KERNEL
#endif

// The push of a pair apart: δ = (dx, dy) from the second node to the first, reach = r_first + k +
// r_second; δ × reach² ÷ d² with d at least the distance floor.
inline void repulsionPush(double dx, double dy, double reach, double& pushX, double& pushY) {
    const double d = std::max(std::sqrt(dx * dx + dy * dy), kDistanceFloor);
    const double f = (reach * reach / d) / d;
    pushX = dx * f;
    pushY = dy * f;
}

// One row of the repulsion: the pushes between node i at (xi, yi) and every node j after it, taken
// off D_j and kept for the row's own sum.
KERNEL void repulsionRow(int first, int n, double xi, double yi, double near, const double* __restrict x,
                  const double* __restrict y, const double* __restrict r, double* __restrict Dx, double* __restrict Dy,
                  double* __restrict pushX, double* __restrict pushY) {
    for (int j = first; j < n; ++j) {
        repulsionPush(xi - x[j], yi - y[j], near + r[j], pushX[j], pushY[j]);
        Dx[j] -= pushX[j];
        Dy[j] -= pushY[j];
    }
}

// The repulsion on node i alone: the pushes of the pairs (j, i) for every j before i, taken off in
// the order of j, then those of the pairs (i, j) for every j after i, added in the order of j. Every
// push is computed as in the row of the pair's first node, so the sum is the one that the rows, run
// one after the other, leave in D_i.
KERNEL Vec repulsionOn(int i, int n, double k, const double* __restrict x, const double* __restrict y,
                const double* __restrict r, double* __restrict pushX, double* __restrict pushY) {
    const double xi = x[i], yi = y[i], ri = r[i];
    for (int j = 0; j < i; ++j)
        repulsionPush(x[j] - xi, y[j] - yi, (r[j] + k) + ri, pushX[j], pushY[j]);
    const double near = ri + k;
    for (int j = i + 1; j < n; ++j)
        repulsionPush(xi - x[j], yi - y[j], near + r[j], pushX[j], pushY[j]);
    Vec sum;
    for (int j = 0; j < i; ++j) {
        sum.x -= pushX[j];
        sum.y -= pushY[j];
    }
    for (int j = i + 1; j < n; ++j) {
        sum.x += pushX[j];
        sum.y += pushY[j];
    }
    return sum;
}

#if defined(__GNUC__) && defined(__x86_64__)
#define REPULSION_IN_LANES 1
// The distance of four pairs, at least the floor, as std::max(d, floor) has it.
__attribute__((target("avx"))) inline __m256d laneDistance(__m256d dx, __m256d dy, __m256d floor) {
    const __m256d d = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)));
    return _mm256_blendv_pd(d, floor, _mm256_cmp_pd(d, floor, _CMP_LT_OQ));
}

// The repulsion on the four nodes from i on at once, each node's sum in a lane of its own: the same
// pushes as repulsionOn, taken off and added in the same order, so every lane holds the sum that
// repulsionOn gives its node; the sums stay in registers instead of going through memory.
__attribute__((target("avx"))) void repulsionOnFour(int i, int n, double k, const double* __restrict x,
                                                    const double* __restrict y, const double* __restrict r,
                                                    double* __restrict sumX, double* __restrict sumY) {
    const __m256d xi = _mm256_loadu_pd(x + i);
    const __m256d yi = _mm256_loadu_pd(y + i);
    const __m256d ri = _mm256_loadu_pd(r + i);
    const __m256d kk = _mm256_set1_pd(k);
    const __m256d floor = _mm256_set1_pd(kDistanceFloor);
    const __m256d near = _mm256_add_pd(ri, kk);
    __m256d sx = _mm256_setzero_pd();
    __m256d sy = _mm256_setzero_pd();
    // The pairs (j, i) of every j before the four: taken off.
    for (int j = 0; j < i; ++j) {
        const __m256d dx = _mm256_sub_pd(_mm256_set1_pd(x[j]), xi);
        const __m256d dy = _mm256_sub_pd(_mm256_set1_pd(y[j]), yi);
        const __m256d reach = _mm256_add_pd(_mm256_set1_pd(r[j] + k), ri);
        const __m256d d = laneDistance(dx, dy, floor);
        const __m256d f = _mm256_div_pd(_mm256_div_pd(_mm256_mul_pd(reach, reach), d), d);
        sx = _mm256_sub_pd(sx, _mm256_mul_pd(dx, f));
        sy = _mm256_sub_pd(sy, _mm256_mul_pd(dy, f));
    }
    // Among the four themselves, one lane at a time.
    alignas(32) double laneX[4], laneY[4];
    _mm256_store_pd(laneX, sx);
    _mm256_store_pd(laneY, sy);
    for (int l = 0; l < 4; ++l) {
        const int a = i + l;
        for (int j = i; j < i + 4; ++j) {
            double px = 0, py = 0;
            if (j < a) {
                repulsionPush(x[j] - x[a], y[j] - y[a], (r[j] + k) + r[a], px, py);
                laneX[l] -= px;
                laneY[l] -= py;
            } else if (j > a) {
                repulsionPush(x[a] - x[j], y[a] - y[j], (r[a] + k) + r[j], px, py);
                laneX[l] += px;
                laneY[l] += py;
            }
        }
    }
    sx = _mm256_load_pd(laneX);
    sy = _mm256_load_pd(laneY);
    // The pairs (i, j) of every j after the four: added.
    for (int j = i + 4; j < n; ++j) {
        const __m256d dx = _mm256_sub_pd(xi, _mm256_set1_pd(x[j]));
        const __m256d dy = _mm256_sub_pd(yi, _mm256_set1_pd(y[j]));
        const __m256d reach = _mm256_add_pd(near, _mm256_set1_pd(r[j]));
        const __m256d d = laneDistance(dx, dy, floor);
        const __m256d f = _mm256_div_pd(_mm256_div_pd(_mm256_mul_pd(reach, reach), d), d);
        sx = _mm256_add_pd(sx, _mm256_mul_pd(dx, f));
        sy = _mm256_add_pd(sy, _mm256_mul_pd(dy, f));
    }
    _mm256_storeu_pd(sumX, sx);
    _mm256_storeu_pd(sumY, sy);
}
#endif

// For m points, their place t along the segment from a along s (L its squared length, 0 to 1), their
// distance d from it (at least `floor`) and, with `directions`, the unit vector (ex, ey) from the
// segment toward them. The places go first, in a loop of their own: in one loop with the rest they
// keep the compiler from running several points at a time.
template<bool directions>
[[gnu::always_inline]] inline void fromSegment(size_t m, const double* __restrict cx, const double* __restrict cy,
                                               Vec a, Vec s, double L, double floor, double* __restrict t,
                                               double* __restrict d, double* __restrict ex, double* __restrict ey) {
    for (size_t q = 0; q < m; ++q)
        t[q] = std::min(std::max(((cx[q] - a.x) * s.x + (cy[q] - a.y) * s.y) / L, 0.0), 1.0);
    for (size_t q = 0; q < m; ++q) {
        const double ox = cx[q] - (a.x + s.x * t[q]);
        const double oy = cy[q] - (a.y + s.y * t[q]);
        d[q] = std::max(std::sqrt(ox * ox + oy * oy), floor);
        if constexpr (directions) {
            ex[q] = ox / d[q];
            ey[q] = oy / d[q];
        }
    }
}

KERNEL void measureFromSegment(size_t m, const double* __restrict cx, const double* __restrict cy, Vec a, Vec s, double L,
                        double floor, double* __restrict t, double* __restrict d, double* __restrict ex,
                        double* __restrict ey) {
    fromSegment<true>(m, cx, cy, a, s, L, floor, t, d, ex, ey);
}

// The same places and distances alone.
KERNEL void distanceFromSegment(size_t m, const double* __restrict cx, const double* __restrict cy, Vec a, Vec s,
                                double L, double floor, double* __restrict t, double* __restrict d) {
    fromSegment<false>(m, cx, cy, a, s, L, floor, t, d, nullptr, nullptr);
}

// For m nodes c near the segment between the nodes a and b whose box is [minX, maxX] × [minY, maxY]:
// whether c is neither end and lies within its clearance g of the segment (d from it) and of the box.
KERNEL void nearFlags(size_t m, const int* __restrict c, const double* __restrict x, const double* __restrict y,
                      const double* __restrict g, const double* __restrict d, int a, int b, double minX, double maxX,
                      double minY, double maxY, unsigned char* __restrict near) {
    for (size_t q = 0; q < m; ++q)
        near[q] = (c[q] != a) & (c[q] != b) & (g[q] > d[q]) & !(x[q] < minX - g[q]) & !(x[q] > maxX + g[q]) &
                  !(y[q] < minY - g[q]) & !(y[q] > maxY + g[q]);
}

// The clearance pushes of the segment from a along s (L its squared length) on the m nodes c, with
// positions (px, py) and clearances g: their places t along it, directions (ex, ey) away from it and
// strengths P = (g − d) ÷ g × k × strength, d their distance from it as measureFromSegment has it.
KERNEL void pushesOn(size_t m, const int* __restrict c, const double* __restrict px, const double* __restrict py,
                     const double* __restrict g, Vec a, Vec s, double L, double k, double* __restrict t,
                     double* __restrict ex, double* __restrict ey, double* __restrict P) {
    for (size_t q = 0; q < m; ++q)
        t[q] = std::min(std::max(((px[c[q]] - a.x) * s.x + (py[c[q]] - a.y) * s.y) / L, 0.0), 1.0);
    for (size_t q = 0; q < m; ++q) {
        const double ox = px[c[q]] - (a.x + s.x * t[q]);
        const double oy = py[c[q]] - (a.y + s.y * t[q]);
        const double d = std::max(std::sqrt(ox * ox + oy * oy), kDistanceFloor);
        const double gc = g[c[q]];
        ex[q] = ox / d;
        ey[q] = oy / d;
        P[q] = (gc - d) / gc * k * kClearanceStrength;
    }
}

// The threads that help the layouts: a pool of their own, so that a layout holds none of the global
// pool's threads (Qt's paint engine hands its fills to those and waits for them), with room for the
// helpers of two layouts at once (the canvas starts a newer layout while a superseded one ends).
QThreadPool& layoutHelpers() {
    static QThreadPool* pool = newPrivateThreadPool(2 * std::max(QThread::idealThreadCount() - 1, 1));
    return *pool;
}

// One call's working data and its two stages: the simulation and the overlap removal.
//
// Forces add up and moves happen in the order the layout defines (node pairs by ascending indices,
// edges in order, the nodes near an edge by ascending index wherever their order matters), so the
// result is the same, to the last bit, as testing every node against every node and every edge.
// Speed comes from visiting only the nodes that can act, found in a grid over the world, from
// computing the tests of one edge together before applying them, and from the threads: within an
// iteration every force reads the positions of its start, so the edges' clearance pushes and the
// nodes' fans are measured on several threads, and then every node adds up its own sum, in the
// defined order, on several threads too.
//
// Memory stays linear in the nodes and edges: on a crowded drawing nearly every node lies near
// nearly every edge, so the clearance pushes are measured and added up in rounds of a bounded
// number, and nothing else is kept per pair.
class ForceLayoutRun {
    struct EdgeShare;
    struct Worker;
    struct PushScratch;

public:
    ForceLayoutRun(std::vector<double> radii, std::vector<Edge> edges, double side, double k, double padding)
        : m_n(int(radii.size())), m_r(std::move(radii)), m_edges(std::move(edges)), m_S(side), m_k(k),
          m_padding(padding), m_p(m_n), m_Dx(size_t(m_n)), m_Dy(size_t(m_n)), m_neighbours(size_t(m_n)),
          m_clearance(size_t(m_n)), m_largest(*std::max_element(m_r.begin(), m_r.end())),
          // Nothing acts farther than the largest clearance from an edge, or than the two largest
          // circles and the gap from a node; the slack covers rounding in the bounds of a query.
          m_slack(1 + side * 1e-9), m_edgeReach(m_largest + kClearanceGap + m_slack),
          // Rows as tall as that reach and columns half as wide: for most of the simulation the drawing
          // lies along the top edge, where narrow columns keep a query to the nodes near it.
          m_grid(m_p, side, m_edgeReach, m_edgeReach / 2),
          // The overlap removal's lookups are boxes around a node: square cells, about two to a side
          // of a box, since a cell more costs more than the nodes more that larger cells hold.
          m_cells(m_p, side, 2 * m_edgeReach, 2 * m_edgeReach), m_batch(m_n), m_partnerSet(m_n) {
        const size_t threads = size_t(std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
        const size_t shares = std::clamp(m_edges.size() / kPerShare, size_t(1), kSharesPerThread * threads);
        // A share of the nodes per thread, each adding up the sums of its own nodes: every share walks
        // the cuts of every edge's pushes, so more shares cost more than they even out.
        m_nodeShares = std::clamp(size_t(m_n) / kPerShare, size_t(1), threads);
        for (size_t worker = 0; worker < std::min(std::max(shares, m_nodeShares), threads); ++worker)
            m_workers.emplace_back(m_n);
        m_team = std::make_unique<ThreadTeam>(m_workers.size(), layoutHelpers());
        m_nodeShareOf.resize(size_t(m_n));
        for (size_t share = 0; share < m_nodeShares; ++share)
            std::fill(m_nodeShareOf.begin() + nodeShareStart(share), m_nodeShareOf.begin() + nodeShareStart(share + 1), share);
        m_endsIn.resize(m_nodeShares);
        for (size_t e = 0; e < m_edges.size(); ++e) {
            const size_t a = m_nodeShareOf[size_t(m_edges[e].v)], b = m_nodeShareOf[size_t(m_edges[e].u)];
            m_endsIn[a].push_back(int(e));
            if (b != a)
                m_endsIn[b].push_back(int(e));
        }
        m_shares.resize(shares);
        m_pushesHeld = std::clamp(std::max(kPushesPerNodeOrEdge * (size_t(m_n) + m_edges.size()),
                                           size_t(m_n) * m_edges.size() / kPairsPerPushHeld),
                                  kFewestPushesHeld, kMostPushesHeld);
        // The shares' storage is set aside here, as much as a share may hold: grown on the threads,
        // it would be moved and its pages mapped anew while the other threads wait for the lock of
        // the process's memory map.
        for (EdgeShare& share : m_shares) {
            const size_t most = 2 * m_pushesHeld / shares;
            share.node.reserve(most);
        }
        m_pushesOf.assign(m_edges.size(), 0);
        for (int i = 0; i < m_n; ++i)
            m_clearance[size_t(i)] = m_r[size_t(i)] + kClearanceGap;
        for (const Edge& e : m_edges) {
            m_neighbours[size_t(e.v)].push_back(e.u);
            m_neighbours[size_t(e.u)].push_back(e.v);
        }
        // Filled by ascending fan node.
        m_nextX.resize(size_t(m_n));
        m_nextY.resize(size_t(m_n));
        m_edgesOf.resize(size_t(m_n));
        for (size_t e = 0; e < m_edges.size(); ++e) {
            m_edgesOf[size_t(m_edges[e].v)].push_back(int(e));
            if (m_edges[e].u != m_edges[e].v)
                m_edgesOf[size_t(m_edges[e].u)].push_back(int(e));
        }
        m_runX.resize(size_t(m_n));
        m_runY.resize(size_t(m_n));
        m_runClearance.resize(size_t(m_n));
        m_fanStart.assign(size_t(m_n) + 1, 0);
        m_fansOf.resize(size_t(m_n));
        for (int i = 0; i < m_n; ++i) {
            m_fanStart[size_t(i) + 1] = m_fanStart[size_t(i)] + m_neighbours[size_t(i)].size();
            m_fansOf[size_t(i)].push_back({i, -1});
            const std::vector<int>& list = m_neighbours[size_t(i)];
            for (size_t place = 0; place < list.size(); ++place)
                if (list[place] != i)
                    m_fansOf[size_t(list[place])].push_back({i, int(place)});
        }
        m_turn.resize(m_fanStart.back());
        m_turnOrder.resize(m_fanStart.back());
        for (size_t share = 0; share < m_nodeShares; ++share)
            m_pushScratch.emplace_back(m_n);
        m_cuts.resize(m_edges.size() * (m_nodeShares + 1));
    }

    Positions& positions() { return m_p; }

    // The force simulation: 150 iterations with cooling. Forces read the positions of the start of
    // the iteration; only the step moves them.
    void simulate() {
        double T = m_S / 10;
        const bool sharedRepulsion = m_workers.size() > 2;
        // The repulsion goes with the measuring. The rows of the first nodes are one item, which goes
        // first and computes every pair once; with threads to help, every other node sums its whole
        // row, twice the arithmetic, in runs that fill the threads the edges leave free. How many nodes
        // go in rows then follows the threads: as many as let the item end no later than the others.
        m_push.resize(2 * size_t(m_n));
        const int rowsStep =
            std::min(m_n, int(std::max<size_t>(kNodesPerLine, size_t(m_n) / 32 / kNodesPerLine * kNodesPerLine)));
        int rows = sharedRepulsion ? std::clamp(m_n / 2 / int(kNodesPerLine) * int(kNodesPerLine), rowsStep, m_n) : m_n;
        // The end of the application takes no result: it stops the layout at the next iteration.
        for (int iteration = 0; iteration < kIterations && !backgroundThreadsStopping(); ++iteration) {
            keepRuns();
            const size_t repulsionRuns = sharedRepulsion ? std::clamp(size_t(m_n - rows) / kPerShare, size_t(rows < m_n),
                                                                      kRepulsionRunsPerThread * m_workers.size())
                                                         : 0;
            // The edges go in rounds, each of as many as their pushes (those of the last iteration as
            // the guess) let the round hold; every node adds up the pushes of a round before the next.
            size_t done = 0;
            for (bool firstRound = true;; firstRound = false) {
                const size_t fans = firstRound ? m_nodeShares : 0;
                const size_t repulsion = firstRound ? repulsionRuns : 0;
                const size_t rowsItem = firstRound ? 1 : 0;
                const size_t shares = planRound(done);
                // What the nodes' sums read: the clearance pushes of the round's edges and, in the first
                // round, the turns of every fan and every node's repulsion and attraction.
                m_rowsEnded.store(0, std::memory_order_relaxed);
                m_othersEnded.store(0, std::memory_order_relaxed);
                m_team->run(rowsItem + shares + fans + repulsion, [&, this](size_t item, size_t worker) {
                    if (rowsItem > 0) {
                        if (item == 0) {
                            repelRows(rows, m_workers[worker]);
                            for (int i = 0; i < rows; ++i)
                                attract(i);
                            if (sharedRepulsion)
                                m_rowsEnded.store(clockNs(), std::memory_order_relaxed);
                            return;
                        }
                        --item;
                    }
                    measureItem(item, shares, fans, repulsion, rows, m_workers[worker]);
                    if (rowsItem > 0 && sharedRepulsion)
                        noteEnd(m_othersEnded);
                });
                if (rowsItem > 0 && sharedRepulsion) {
                    // The rows ended last: fewer next time; the others did: more.
                    const bool rowsLast = m_rowsEnded.load() > m_othersEnded.load();
                    rows = std::clamp(rows / int(kNodesPerLine) * int(kNodesPerLine) + (rowsLast ? -rowsStep : rowsStep),
                                      rowsStep, m_n);
                }
                // The edges measured whole, up to the first share that stopped short of its end.
                m_addShares = 0;
                while (m_addShares < shares) {
                    const EdgeShare& share = m_shares[m_addShares++];
                    done = share.end;
                    if (share.end < share.last)
                        break;
                }
                const bool lastRound = done == m_edges.size();
                // Every node's sum, in the order the stages define, and its step, to the next positions.
                m_team->run(m_nodeShares, [this, T, lastRound](size_t share, size_t) {
                    const int first = nodeShareStart(share);
                    const int last = nodeShareStart(share + 1);
                    addClearances(share);
                    for (int i = first; lastRound && i < last; ++i) {
                        addTurns(i);
                        step(i, T);
                    }
                });
                if (lastRound)
                    break;
            }
            std::swap(m_p.x, m_nextX);
            std::swap(m_p.y, m_nextY);
            T *= kCooling;
        }
        m_team->release();
    }

    // An item of the stage that measures a round: first the shares of the round's edges, then the fans
    // of every share of the nodes, then the runs of the nodes from `rows` on that sum their whole rows
    // of the repulsion.
    void measureItem(size_t item, size_t shares, size_t fans, size_t runs, int rows, Worker& worker) {
        if (item < shares) {
            measureClearances(m_shares[item], worker);
            return;
        }
        item -= shares;
        if (item < fans) {
            for (int i = nodeShareStart(item); i < nodeShareStart(item + 1); ++i)
                measureFan(i, worker.fan);
            return;
        }
        item -= fans;
        repelAndAttract(runStart(rows, item, runs), runStart(rows, item + 1, runs), worker);
    }

    static std::int64_t clockNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    static void noteEnd(std::atomic<std::int64_t>& latest) {
        const std::int64_t now = clockNs();
        for (std::int64_t seen = latest.load(std::memory_order_relaxed);
             seen < now && !latest.compare_exchange_weak(seen, now, std::memory_order_relaxed);)
            ;
    }

    // Where run `run` of `runs` about equal runs of the nodes from `first` (on a cache line) starts,
    // on a cache line.
    int runStart(int first, size_t run, size_t runs) const {
        if (run >= runs)
            return m_n;
        return first + int(size_t(m_n - first) * run / runs / kNodesPerLine * kNodesPerLine);
    }

    // Every node from `first` to before `last` sums the repulsion of all the others, and then adds its
    // attraction: the start of its sum for the iteration.
    void repelAndAttract(int first, int last, Worker& worker) {
        int i = first;
#ifdef REPULSION_IN_LANES
        if (m_lanes) {
            for (; i + 4 <= last; i += 4) {
                repulsionOnFour(i, m_n, m_k, m_p.x.data(), m_p.y.data(), m_r.data(), m_Dx.data() + i, m_Dy.data() + i);
                for (int l = i; l < i + 4; ++l)
                    attract(l);
            }
        }
#endif
        for (; i < last; ++i) {
            double* push = worker.push.data();
            const Vec sum = repulsionOn(i, m_n, m_k, m_p.x.data(), m_p.y.data(), m_r.data(), push, push + m_n);
            m_Dx[size_t(i)] = sum.x;
            m_Dy[size_t(i)] = sum.y;
            attract(i);
        }
    }

    // Up to 300 passes that push overlapping circles apart and circles off the edges they do not
    // belong to. Moves happen in place, so later tests of a pass see earlier moves.
    //
    // On a crowded drawing the pushes off edges never settle: they undo the pair moves and the pair
    // moves undo them, thousands of moves a pass, and the drawing ends with more overlapping circles
    // than if they had stopped. So they end after the first pass that does not move fewer circles off
    // edges than the pass before, and the pair moves go on alone.
    static constexpr int kStalledPairPasses = 20;
    // Whether the circles, each with half the clearance gap around it, have the area to lie apart
    // inside the world's padding at all.
    bool circlesCanAllFit() const {
        const double inner = m_S - 2 * m_padding;
        double needed = 0;
        for (const double r : m_r) {
            const double withGap = r + kClearanceGap / 2;
            needed += M_PI * withGap * withGap;
        }
        return needed <= inner * inner;
    }
    void removeOverlaps() {
        m_cells.placeAll();
        m_partnerStart.resize(size_t(m_n) + 1);
        m_lookedUpX.resize(size_t(m_n));
        m_lookedUpY.resize(size_t(m_n));
        m_ownPartners.resize(size_t(m_n) + 1);
        m_partnersStale = true;
        m_freshFor = m_n;
        bool offEdges = true;
        int lastOffEdges = std::numeric_limits<int>::max();
        const bool roomForAll = circlesCanAllFit();
        int fewestPairMoves = std::numeric_limits<int>::max();
        int passesWithoutFewer = 0;
        for (int pass = 0; pass < kOverlapPasses && !backgroundThreadsStopping(); ++pass) {
            const int pairMoves = separatePairs();
            const bool pairsMoved = pairMoves > 0;
            if (!offEdges && !roomForAll) {
                if (pairMoves < fewestPairMoves) {
                    fewestPairMoves = pairMoves;
                    passesWithoutFewer = 0;
                } else if (++passesWithoutFewer >= kStalledPairPasses) {
                    break;
                }
            }

            const int offEdgesMoved = offEdges ? pushNodesOffEdges() : 0;
            if (offEdgesMoved >= lastOffEdges)
                offEdges = false;
            lastOffEdges = offEdgesMoved;
            if (!pairsMoved && offEdgesMoved == 0)
                break;
        }
    }

private:
    // Where a share of the nodes starts: shares of about equal size, each starting on a cache line.
    int nodeShareStart(size_t share) const {
        if (share >= m_nodeShares)
            return m_n;
        return int(size_t(m_n) * share / m_nodeShares / kNodesPerLine * kNodesPerLine);
    }

    // Every pair repels with (r_i + k + r_j)² ÷ d. The rows of the nodes before `rows`, one after the
    // other: the pushes of a row are computed together and taken off its later partners' sums, and the
    // row's own sum is then added up in the order of the partners, so every pair is computed once.
    // The nodes from `rows` on sum their whole rows themselves (repelAndAttract): what the rows here
    // would take off theirs goes to the worker's scratch space.
    void repelRows(int rows, Worker& worker) {
        std::fill(m_Dx.begin(), m_Dx.begin() + rows, 0.0);
        std::fill(m_Dy.begin(), m_Dy.begin() + rows, 0.0);
        double* pushX = m_push.data();
        double* pushY = pushX + m_n;
        double* asideX = worker.push.data();
        double* asideY = asideX + m_n;
        std::fill(asideX + rows, asideX + m_n, 0.0);
        std::fill(asideY + rows, asideY + m_n, 0.0);
        for (int i = 0; i < rows; ++i) {
            const double xi = m_p.x[size_t(i)], yi = m_p.y[size_t(i)], near = m_r[size_t(i)] + m_k;
            repulsionRow(i + 1, rows, xi, yi, near, m_p.x.data(), m_p.y.data(), m_r.data(), m_Dx.data(), m_Dy.data(),
                         pushX, pushY);
            repulsionRow(std::max(i + 1, rows), m_n, xi, yi, near, m_p.x.data(), m_p.y.data(), m_r.data(), asideX,
                         asideY, pushX, pushY);
            double sumX = m_Dx[size_t(i)];
            double sumY = m_Dy[size_t(i)];
            for (int j = i + 1; j < m_n; ++j) {
                sumX += pushX[j];
                sumY += pushY[j];
            }
            m_Dx[size_t(i)] = sumX;
            m_Dy[size_t(i)] = sumY;
        }
    }

    // Every edge pulls its ends together, more so within a category, and twists them a little: node
    // i's share, edge after edge.
    void attract(int i) {
        for (const int index : m_edgesOf[size_t(i)]) {
            const Edge& e = m_edges[size_t(index)];
            const Vec delta = m_p[e.v] - m_p[e.u];
            const double d = std::max(delta.length(), kDistanceFloor);
            const double c = e.sameCategory ? kSameCategoryDivisor : kOtherCategoryDivisor;
            const Vec pull = delta * ((d * d / (c * m_k)) / d);
            const Vec twist{-kTwist * delta.y, kTwist * delta.x};
            if (e.v == i)
                add(i, pull * -1.0);
            if (e.u == i)
                add(i, pull);
            if (e.v == i)
                add(i, twist);
            if (e.u == i)
                add(i, twist * -1.0);
        }
    }

    // A node closer to an edge than its radius and the gap is pushed away from it; the edge's ends
    // take a share of the push back. The pushes only read the positions, so the edges are measured on
    // several threads, from the grid's cells kept as runs of one array; every node then adds up its
    // own pushes edge after edge, and within an edge node after node, as one thread would.
    void keepRuns() {
        m_grid.keepRuns();
        const std::vector<int>& runs = m_grid.runNodes();
        for (size_t q = 0; q < runs.size(); ++q) {
            const size_t c = size_t(runs[q]);
            m_runX[q] = m_p.x[c];
            m_runY[q] = m_p.y[c];
            m_runClearance[q] = m_clearance[c];
        }
    }

    // Adds the clearance pushes of the round on the nodes of a share to their sums, each node's in the
    // order of one thread that goes edge after edge and node after node within an edge: the pushes
    // of an edge on its ends, and those on the nodes near it. A node is never both an end of an edge
    // and near it, so the two can go in either order within an edge. The pushes of an edge on the
    // share's nodes are one run of its pushes, which are by ascending node.
    //
    // Only the nodes pushed are kept: the pushes are measured again here from the positions, as they
    // were measured first (the same arithmetic gives the same values), which costs less than
    // reading them back from memory that other threads wrote.
    static constexpr size_t kRunsAhead = 3;
    void addClearances(size_t nodeShare) {
        const std::vector<int>& ends = m_endsIn[nodeShare];
        auto k = std::lower_bound(ends.begin(), ends.end(), int(m_shares[0].first));
        const size_t perEdge = m_nodeShares + 1;
        PushScratch& to = m_pushScratch[nodeShare];
        for (size_t held = 0; held < m_addShares; ++held) {
            const EdgeShare& share = m_shares[held];
            const unsigned* cut = m_cuts.data() + share.first * perEdge;
            for (size_t e = share.first; e < share.end; ++e, cut += perEdge) {
                // The share's run of an edge a few ahead, which another thread wrote, is fetched while
                // this one is added up: the runs lie too far apart for the processor to foresee.
                if (e + kRunsAhead < share.end) {
                    const int* ahead = share.node.data() + cut[kRunsAhead * perEdge + nodeShare];
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(ahead + 16);
                }
                const bool atEnd = k != ends.end() && size_t(*k) == e;
                k += atEnd;
                // All the edge's pushes when an end is in the share, else those on the share's nodes.
                const size_t begin = atEnd ? cut[0] : cut[nodeShare];
                const size_t end = atEnd ? cut[m_nodeShares] : cut[nodeShare + 1];
                if (begin == end)
                    continue;
                const int* node = share.node.data() + begin;
                const Edge& edge = m_edges[e];
                const Vec pa = m_p[edge.v];
                const Vec s = m_p[edge.u] - pa;
                const double L = std::max(s.lengthSquared(), kSegmentFloor);
                const size_t m = end - begin;
                pushesOn(m, node, m_p.x.data(), m_p.y.data(), m_clearance.data(), pa, s, L, m_k, to.t.data(),
                         to.ex.data(), to.ey.data(), to.P.data());
                for (size_t q = cut[nodeShare] - begin; q < cut[nodeShare + 1] - begin; ++q)
                    add(node[q], {to.ex[q] * to.P[q], to.ey[q] * to.P[q]});
                if (atEnd)
                    takeBackAtEnds(edge, m, to, nodeShare);
            }
        }
    }

    // The shares of an edge's m pushes that its ends in the node share take back.
    void takeBackAtEnds(const Edge& edge, size_t m, const PushScratch& pushes, size_t nodeShare) {
        const double* ex = pushes.ex.data();
        const double* ey = pushes.ey.data();
        const double* P = pushes.P.data();
        const double* t = pushes.t.data();
        if (edge.u == edge.v) {
            // An edge to itself: its end takes both shares of every push.
            double ax = m_Dx[size_t(edge.v)], ay = m_Dy[size_t(edge.v)];
            for (size_t q = 0; q < m; ++q) {
                const double backA = (1 - t[q]) * kClearancePushBack * P[q];
                const double backB = t[q] * kClearancePushBack * P[q];
                ax = (ax - ex[q] * backA) - ex[q] * backB;
                ay = (ay - ey[q] * backA) - ey[q] * backB;
            }
            m_Dx[size_t(edge.v)] = ax;
            m_Dy[size_t(edge.v)] = ay;
            return;
        }
        if (m_nodeShareOf[size_t(edge.v)] == nodeShare)
            takeBack(edge.v, m, pushes, false);
        if (m_nodeShareOf[size_t(edge.u)] == nodeShare)
            takeBack(edge.u, m, pushes, true);
    }

    // Takes the shares of an edge's m pushes that one of its ends takes back (the far end's when
    // `far`) off the end's sum, one after the other.
    void takeBack(int end, size_t m, const PushScratch& pushes, bool far) {
        double sumX = m_Dx[size_t(end)], sumY = m_Dy[size_t(end)];
        for (size_t q = 0; q < m; ++q) {
            const double t = pushes.t[q];
            const double back = (far ? t : 1 - t) * kClearancePushBack * pushes.P[q];
            sumX -= pushes.ex[q] * back;
            sumY -= pushes.ey[q] * back;
        }
        m_Dx[size_t(end)] = sumX;
        m_Dy[size_t(end)] = sumY;
    }

    // The clearance pushes of a share's edges, by ascending node within an edge.
    void measureClearances(EdgeShare& share, Worker& worker) {
        share.end = share.last;
        size_t count = 0;
        const int* node = m_grid.runNodes().data();
        const double* runX = m_runX.data();
        const double* runY = m_runY.data();
        const double* runReach = m_runClearance.data();
        Measures& to = worker.measures;
        for (size_t e = share.first; e < share.last; ++e) {
            const int a = m_edges[e].v;
            const int b = m_edges[e].u;
            const Vec pa = m_p[a];
            const Vec pb = m_p[b];
            const Vec s = pb - pa;
            const double L = std::max(s.lengthSquared(), kSegmentFloor);
            const double minX = std::min(pa.x, pb.x), maxX = std::max(pa.x, pb.x);
            const double minY = std::min(pa.y, pb.y), maxY = std::max(pa.y, pb.y);
            // The nodes that the runs kept at the start of the iteration hold near the edge are measured
            // where they lie in the runs; those other than the ends that lie within their clearance of
            // the edge, and of its box, are pushed.
            size_t pushed = 0;
            m_grid.forEachRunNearSegment(pa, pb, m_edgeReach, [&](size_t begin, size_t end) {
                distanceFromSegment(end - begin, runX + begin, runY + begin, pa, s, L, kDistanceFloor, to.t.data(),
                                    to.d.data());
                unsigned char* near = worker.nearFlags.data();
                nearFlags(end - begin, node + begin, runX + begin, runY + begin, runReach + begin, to.d.data(), a, b,
                          minX, maxX, minY, maxY, near);
                for (size_t r = begin; r < end; ++r) {
                    const int c = node[r];
                    worker.near.insertIf(c, near[r - begin]);
                    pushed += near[r - begin];
                }
            });
            // No more pushes than the share's room (but those of one edge at least): the rest of
            // the share waits for a later round.
            if (e > share.first && count + pushed > share.room) {
                worker.near.drain([](int) {});
                share.end = e;
                break;
            }
            share.reserve(count + pushed);
            // The nodes within their clearance in ascending order, and where every share of the
            // nodes starts among them.
            int* pushedNode = share.node.data();
            unsigned* cut = m_cuts.data() + e * (m_nodeShares + 1);
            size_t nodeShare = 0;
            int shareStart = 0; // of the share nodeShare
            worker.near.drainWords([&](int first, std::uint64_t bits) {
                // The shares that start before the end of the word start after the word's nodes below.
                for (; nodeShare < m_nodeShares && shareStart < first + 64; shareStart = nodeShareStart(++nodeShare)) {
                    const int below = std::max(shareStart - first, 0);
                    cut[nodeShare] = unsigned(count + size_t(std::popcount(bits & ~(~std::uint64_t(0) << below))));
                }
                for (; bits; bits &= bits - 1)
                    pushedNode[count++] = first + std::countr_zero(bits);
            });
            for (; nodeShare <= m_nodeShares; ++nodeShare)
                cut[nodeShare] = unsigned(count);
            m_pushesOf[e] = unsigned(pushed);
        }
    }

    // Splits the edges from `from` into the shares of a round: as many edges as the pushes they had
    // when last measured let the round hold (one at least), in shares of about equal work. Returns the
    // number of shares.
    size_t planRound(size_t from) {
        const size_t edges = m_edges.size();
        if (from >= edges)
            return 0;
        // The work of an edge: its pushes, and a little for the walk through its cells.
        const auto work = [this](size_t e) { return size_t(m_pushesOf[e]) + 8; };
        size_t to = from;
        size_t total = 0;
        while (to < edges && (to == from || total + m_pushesOf[to] <= m_pushesHeld))
            total += work(to++);
        const size_t shares = std::clamp((to - from) / kPerShare, size_t(1), m_shares.size());
        size_t at = from;
        size_t sum = 0;
        for (size_t share = 0; share < shares; ++share) {
            EdgeShare& s = m_shares[share];
            s.first = at;
            const size_t target = total * (share + 1) / shares;
            size_t guess = 0;
            while (at < to && (share + 1 == shares || sum + work(at) <= target || at == s.first)) {
                guess += m_pushesOf[at];
                sum += work(at++);
            }
            s.last = at;
            s.end = at;
            // Room for twice the share's guess, at least its part of what a round holds and at most
            // twice that, so that the shares together never hold more than twice a round.
            s.room = std::clamp(2 * guess, m_pushesHeld / shares, 2 * m_pushesHeld / shares);
        }
        return shares;
    }

    // Every node's neighbours are turned toward evenly spaced directions in their angular order. The
    // fans of all nodes are measured first; then every node adds up the turns it takes part in, its
    // own fan's and those of the fans it is in, in the order of the fans' nodes.
    //
    // The turn that node i's fan gives every neighbour, by the neighbour's place in i's list, and the
    // places in angular order.
    void measureFan(int i, std::vector<std::pair<double, int>>& fan) {
        const std::vector<int>& list = m_neighbours[size_t(i)];
        if (list.size() < 2)
            return;
        const Vec pi = m_p[i];
        fan.clear();
        for (size_t place = 0; place < list.size(); ++place) {
            const int j = list[place];
            fan.push_back({std::atan2(m_p.y[size_t(j)] - pi.y, m_p.x[size_t(j)] - pi.x), int(place)});
        }
        sortByAngle(fan);
        const size_t start = m_fanStart[size_t(i)];
        const double step = 2 * kPi / double(fan.size());
        for (size_t rank = 0; rank < fan.size(); ++rank) {
            const auto [phi, place] = fan[rank];
            double delta = double(rank) * step - phi;
            if (delta > kPi)
                delta -= 2 * kPi;
            if (delta < -kPi)
                delta += 2 * kPi;
            const double dist = std::max((m_p[list[size_t(place)]] - pi).length(), 1.0);
            m_turn[start + size_t(place)] = Vec{-std::sin(phi), std::cos(phi)} * (delta * kFanning * dist);
            m_turnOrder[start + rank] = place;
        }
    }

    // Node x's share of the fans, in the order of the fans' nodes: of its own fan half of every turn,
    // against it, and of a neighbour's fan the turn of x.
    void addTurns(int x) {
        for (const auto& [i, place] : m_fansOf[size_t(x)]) {
            const std::vector<int>& list = m_neighbours[size_t(i)];
            if (list.size() < 2)
                continue;
            const size_t start = m_fanStart[size_t(i)];
            if (place >= 0) {
                add(x, m_turn[start + size_t(place)]);
                continue;
            }
            for (size_t rank = 0; rank < list.size(); ++rank) {
                const int own = m_turnOrder[start + rank];
                const Vec F = m_turn[start + size_t(own)];
                if (list[size_t(own)] == x) // an edge to itself
                    add(x, F);
                add(x, F * -0.5);
            }
        }
    }

    // Every node moves along its force by at most the temperature, more across than down, and the
    // drawing is drawn toward the top. The new place is kept apart until every node has moved.
    void step(int i, double T) {
        const Vec D{m_Dx[size_t(i)], m_Dy[size_t(i)]};
        const double L = std::max(D.length(), kDistanceFloor);
        const double s = std::min(L, T);
        const double x = m_p.x[size_t(i)] + (D.x / L) * s * kStepX;
        const double y = (m_p.y[size_t(i)] + (D.y / L) * s * kStepY) * kFlatten;
        m_nextX[size_t(i)] = std::max(m_padding, std::min(x, m_S - m_padding));
        m_nextY[size_t(i)] = std::max(m_padding, std::min(y, m_S - m_padding));
    }

    // Circles closer than their radii and the gap are pushed apart, half the overlap each. Only p_i
    // and the partner just tested move while i's partners are tested, so the partners are looked up
    // a little farther than any can reach: until p_i has moved that little farther from where they
    // were looked up, the nodes outside the lookup stay out of reach. Every node's partners are
    // looked up together at the start of a pass when they are no longer sure, and serve while no
    // node has moved half that little farther since (and p_i no more than half); otherwise a node
    // looks its partners up when it comes, and again around its new place once it has moved that far.
    int separatePairs() {
        int moved = 0;
        // While the lookups together go stale early in a pass (a crowded drawing whose nodes keep
        // moving far), they only add to the nodes' own; they are tried again now and then.
        if (m_partnersStale && (m_freshFor >= m_n / 2 || ++m_passesAlone % 8 == 0))
            lookUpPartners();
        m_freshFor = m_n;
        for (int i = 0; i < m_n; ++i) {
            if (m_partnersStale)
                m_freshFor = std::min(m_freshFor, i);
            Vec centre;
            double limit = kPartnerSlack;
            // The partners still to come: those looked up together, or the node's own.
            const int* partners = nullptr;
            size_t count = 0;
            if (m_partnersStale) {
                centre = m_p[i];
                partners = m_ownPartners.data();
                count = partnersAfter(i, i, centre, limit, m_ownPartners.data());
            } else {
                centre = {m_lookedUpX[size_t(i)], m_lookedUpY[size_t(i)]};
                limit = kPartnerSlack / 2;
                partners = m_partners.data() + m_partnerStart[size_t(i)];
                count = m_partnerStart[size_t(i) + 1] - m_partnerStart[size_t(i)];
            }
            for (size_t q = 0; q < count; ++q) {
                const int j = partners[q];
                const Vec delta = m_p[i] - m_p[j];
                const double g = m_r[size_t(i)] + m_r[size_t(j)] + kClearanceGap;
                if (delta.lengthSquared() >= g * g)
                    continue;
                const double d = std::max(delta.length(), kOverlapFloor);
                if (!(g > d))
                    continue;
                const double h = (g - d) * 0.5;
                // Nodes on the same spot (two of one category seed at the same x and are flattened
                // onto the same y) have no direction between them: they part sideways.
                const Vec unit = d < kPerpendicularBelow ? Vec{1, 0} : delta / d;
                m_p.set(i, m_p[i] + unit * h);
                m_p.set(j, m_p[j] - unit * h);
                clampInside(i);
                clampInside(j);
                ++moved;
                if ((m_p[i] - centre).lengthSquared() > limit * limit) {
                    // The partners still to come, those after j, around the new place.
                    centre = m_p[i];
                    limit = kPartnerSlack;
                    partners = m_ownPartners.data();
                    count = partnersAfter(i, j, centre, limit, m_ownPartners.data());
                    q = size_t(-1);
                }
            }
        }
        return moved;
    }

    // The nodes after `after` that can come within reach of node i (r_i + r_j and the gap) while the
    // two together move no farther than `limit` from `centre` and from where they are now, and some
    // more, in ascending order, into `to`, which has room for every node and one more. Returns how
    // many. m_slack covers the rounding of the distances.
    size_t partnersAfter(int i, int after, Vec centre, double limit, int* to) {
        const double reach = m_r[size_t(i)] + kClearanceGap + m_slack + limit;
        const double box = reach + m_largest;
        const double* r = m_r.data();
        size_t m = 0;
        m_cells.forEachInBox(centre.x - box, centre.x + box, centre.y - box, centre.y + box,
                            [&](int j, double x, double y) {
                                const double dx = x - centre.x, dy = y - centre.y;
                                const double most = reach + r[j];
                                to[m] = j;
                                m += size_t((j > after) & (dx * dx + dy * dy < most * most));
                            });
        sortNodes(to, to + m, m_partnerSet);
        return m;
    }

    // Every node's partners: the nodes after it within its reach and the slack of where they are
    // now, and some more, by ascending index.
    //
    // On a drawing so crowded that the partners would be more than a few dozen a node (all nodes on
    // a line), the lookup is given up: the nodes look their partners up on their own.
    void lookUpPartners() {
        const size_t most = kPartnersPerNode * size_t(m_n);
        m_partners.resize(most + size_t(m_n) + 1);
        size_t count = 0;
        for (int i = 0; i < m_n; ++i) {
            if (count > most)
                return;
            m_partnerStart[size_t(i)] = count;
            const Vec centre = m_p[i];
            count += partnersAfter(i, i, centre, kPartnerSlack, m_partners.data() + count);
            m_lookedUpX[size_t(i)] = centre.x;
            m_lookedUpY[size_t(i)] = centre.y;
        }
        m_partnerStart[size_t(m_n)] = count;
        m_partnersStale = false;
    }

    // Circles closer to an edge they do not belong to than their radius and the gap are pushed off
    // it. Only the tested node moves, so the nodes near the edge at its start are all it meets, and
    // their tests can be computed together; no move depends on another, so their order is free.
    // Returns the number of moves.
    int pushNodesOffEdges() {
        int moves = 0;
        for (const Edge& e : m_edges) {
            const Vec pa = m_p[e.v];
            const Vec s = m_p[e.u] - pa;
            const double L = s.lengthSquared();
            if (L <= kSegmentFloor)
                continue;
            const double len = std::max(std::sqrt(L), kOverlapFloor);
            const Vec perpendicular = Vec{-s.y, s.x} / len;
            const Batch& batch = nodesNear(e.v, e.u, m_batch);
            const size_t m = batch.size;
            const Measures& to = measure(m_measures, batch, pa, s, L, kOverlapFloor);
            for (size_t q = 0; q < m; ++q) {
                const double g = batch.clearance[q];
                const double d = to.d[q];
                if (!(g > d))
                    continue;
                const Vec direction = d < kPerpendicularBelow ? perpendicular : Vec{to.ex[q], to.ey[q]};
                const int c = batch.node[q];
                m_p.set(c, Vec{batch.x[q], batch.y[q]} + direction * (g - d));
                clampInside(c);
                ++moves;
            }
        }
        return moves;
    }

    struct Batch {
        explicit Batch(int n) : node(size_t(n)), x(size_t(n)), y(size_t(n)), clearance(size_t(n)) {}
        size_t size = 0;
        std::vector<int> node;
        std::vector<double> x;
        std::vector<double> y;
        std::vector<double> clearance;
    };

    // The nodes other than a and b that lie within their clearance of the box of the edge from a to
    // b, with their positions and clearances, in no particular order.
    const Batch& nodesNear(int a, int b, Batch& batch) const {
        const Vec pa = m_p[a];
        const Vec pb = m_p[b];
        const double minX = std::min(pa.x, pb.x), maxX = std::max(pa.x, pb.x);
        const double minY = std::min(pa.y, pb.y), maxY = std::max(pa.y, pb.y);
        size_t m = 0;
        m_cells.forEachNearSegment(pa, pb, m_edgeReach, [&](int c, double x, double y) {
            const double reach = m_clearance[size_t(c)];
            batch.node[m] = c;
            batch.x[m] = x;
            batch.y[m] = y;
            batch.clearance[m] = reach;
            m += size_t((c != a) & (c != b) & !(x < minX - reach) & !(x > maxX + reach) & !(y < minY - reach) &
                        !(y > maxY + reach));
        });
        batch.size = m;
        return batch;
    }

    struct Measures {
        Measures() = default;
        explicit Measures(int n) : t(size_t(n)), d(size_t(n)), ex(size_t(n)), ey(size_t(n)) {}
        std::vector<double> t;
        std::vector<double> d;
        std::vector<double> ex;
        std::vector<double> ey;
    };

    static const Measures& measure(Measures& to, const Batch& batch, Vec a, Vec s, double L, double floor) {
        const size_t m = batch.size;
        if (to.t.size() < m) {
            to.t.resize(batch.node.size());
            to.d.resize(batch.node.size());
            to.ex.resize(batch.node.size());
            to.ey.resize(batch.node.size());
        }
        measureFromSegment(m, batch.x.data(), batch.y.data(), a, s, L, floor, to.t.data(), to.d.data(), to.ex.data(),
                           to.ey.data());
        return to;
    }

    // A run of consecutive edges whose clearance one thread measures, and its pushes. Each on cache
    // lines of its own, since its thread writes it while the others read theirs.
    struct alignas(64) EdgeShare {
        size_t first = 0;
        size_t last = 0;
        size_t end = 0;      // after the last edge measured: `last` unless the pushes held ran out first
        size_t room = 0;     // how many pushes the share may hold before it stops after an edge
        // The nodes pushed, edge after edge and by ascending node within an edge.
        std::vector<int> node;

        void reserve(size_t pushes) {
            if (pushes <= node.size())
                return;
            node.resize(std::max(pushes, std::min(2 * node.size(), room)));
        }
    };

    // The scratch space of one thread that measures clearances, on cache lines of its own.
    struct alignas(64) Worker {
        explicit Worker(int n)
            : measures(n), near(n), nearFlags(size_t(n)), push(2 * size_t(n)) {}
        Measures measures;
        NodeSet near;
        std::vector<unsigned char> nearFlags;
        std::vector<double> push;
        std::vector<std::pair<double, int>> fan;
    };

    // The pushes of an edge as a share of the nodes measures them again, on cache lines of their own.
    struct alignas(64) PushScratch {
        explicit PushScratch(int n) : t(size_t(n)), ex(size_t(n)), ey(size_t(n)), P(size_t(n)) {}
        std::vector<double> t, ex, ey, P;
    };

    void add(int i, Vec v) {
        m_Dx[size_t(i)] += v.x;
        m_Dy[size_t(i)] += v.y;
    }

    // Keeps a circle inside the world and its strip up to date.
    void clampInside(int c) {
        const double r = m_r[size_t(c)];
        m_p.set(c, {std::max(m_padding + r, std::min(m_p.x[size_t(c)], m_S - m_padding - r)),
                    std::max(m_padding + r, std::min(m_p.y[size_t(c)], m_S - m_padding - r))});
        m_cells.moved(c);
        if (!m_partnersStale && !m_lookedUpX.empty()) {
            const double dx = m_p.x[size_t(c)] - m_lookedUpX[size_t(c)];
            const double dy = m_p.y[size_t(c)] - m_lookedUpY[size_t(c)];
            m_partnersStale = dx * dx + dy * dy > kPartnerSlack * kPartnerSlack / 4;
        }
    }

    const int m_n;
    const std::vector<double> m_r;
    const std::vector<Edge> m_edges;
    const double m_S;
    const double m_k;
    const double m_padding;
    Positions m_p;
    Values m_Dx;
    Values m_Dy;
    std::vector<std::vector<int>> m_neighbours;
    std::vector<double> m_clearance;
    const double m_largest;
    const double m_slack;
    const double m_edgeReach;
    NodeGrid m_grid;
    NodeGrid m_cells;
    // Scratch space, allocated once per call.
    Batch m_batch;
    Measures m_measures;
    std::vector<EdgeShare> m_shares;
    size_t m_addShares = 0;          // the shares of a round whose pushes the nodes add up
    size_t m_pushesHeld = 0;         // how many pushes a round holds
    std::vector<unsigned> m_pushesOf; // every edge's pushes when it was last measured
    std::vector<Worker> m_workers;
    std::vector<size_t> m_nodeShareOf;     // the share of every node
    std::vector<std::vector<int>> m_endsIn; // the edges with an end in every share of the nodes
    std::unique_ptr<ThreadTeam> m_team; // after the workers' scratch spaces, so that it ends first
    // When the item of the repulsion's rows ended in the stage, and the last of the others.
    std::atomic<std::int64_t> m_rowsEnded{0};
    std::atomic<std::int64_t> m_othersEnded{0};
    size_t m_nodeShares = 1;
    std::vector<double> m_push;
    // The overlap removal's partners of every node, where they start, and where the nodes were when
    // they were looked up.
    std::vector<int> m_partners;
    std::vector<int> m_ownPartners;
    NodeSet m_partnerSet; // puts many partners in order
    std::vector<size_t> m_partnerStart;
    std::vector<double> m_lookedUpX;
    std::vector<double> m_lookedUpY;
    bool m_partnersStale = true;
    int m_freshFor = 0;     // how many nodes of the last pass found their partners looked up together
    int m_passesAlone = 0;  // passes begun without them
    // The positions after the step of the iteration, and the edges of every node in order.
    Values m_nextX;
    Values m_nextY;
    std::vector<std::vector<int>> m_edgesOf;
    // The positions and clearances of the nodes in the order of the grid's runs.
    std::vector<double> m_runX;
    std::vector<double> m_runY;
    std::vector<double> m_runClearance;
    // The fans: where every node's entries start, the turn of every entry by its place in the node's
    // neighbour list, the places in angular order, and for every node the fans it is in, by ascending
    // fan node, with its place there (−1: its own).
    std::vector<size_t> m_fanStart;
    std::vector<Vec> m_turn;
    std::vector<int> m_turnOrder;
    std::vector<std::vector<std::pair<int, int>>> m_fansOf;
    // Every share of the nodes' scratch space for the pushes it adds up.
    std::vector<PushScratch> m_pushScratch;
    // For every edge, where the pushes on every share of the nodes start among the nodes its share
    // of the edges pushed, and where the last ends: the first and the last are where the edge's
    // pushes start and end.
    std::vector<unsigned> m_cuts;
#ifdef REPULSION_IN_LANES
    // Whether the processor runs the repulsion four nodes at a time.
    const bool m_lanes = __builtin_cpu_supports("avx");
#endif
};

} // namespace

double forceLayoutWorldSide(double containerWidth) { return std::max(2200.0, 3.5 * containerWidth); }

QList<QPointF> forceLayoutSeedPositions(const QList<TopicNode>& nodes, double containerWidth) {
    const int n = int(nodes.size());
    // Categories, sorted, with their members in node order.
    QStringList categories;
    QHash<QString, std::vector<int>> members;
    for (int i = 0; i < n; ++i) {
        auto it = members.find(nodes[i].category);
        if (it == members.end()) {
            categories.append(nodes[i].category);
            it = members.insert(nodes[i].category, {});
        }
        it->push_back(i);
    }
    std::sort(categories.begin(), categories.end(), scalarLess);
    const int m = std::max(int(categories.size()), 1);

    // Each category on its own sector of an ellipse around the world centre, members in node order.
    const double S = forceLayoutWorldSide(containerWidth);
    QList<QPointF> seeds(n);
    const double spread = (2 * kPi / m) * 0.6;
    const double halfX = std::min(300.0, 0.33 * S);
    const double halfY = std::min(180.0, 0.2 * S);
    for (int ci = 0; ci < categories.size(); ++ci) {
        const std::vector<int>& list = members[categories[ci]];
        const double base = (double(ci) / m) * 2 * kPi;
        for (size_t j = 0; j < list.size(); ++j) {
            const double t = list.size() == 1 ? 0.0 : double(j) / double(list.size() - 1) - 0.5;
            const double angle = t * spread + base;
            seeds[list[j]] = QPointF(S / 2 + std::cos(angle) * halfX, S / 2 + std::sin(angle) * halfY);
        }
    }
    return seeds;
}

QList<TopicNode> computeForceLayout(QList<TopicNode> nodes, double containerWidth, double minRadius, double maxRadius,
                                    double padding) {
    if (nodes.isEmpty() || !(containerWidth > 0))
        return nodes;
    // Sizes that no view has (a world whose area overflows, radii or padding that are not numbers)
    // would only give positions that are not numbers either.
    const int n = int(nodes.size());
    const double S = forceLayoutWorldSide(containerWidth);
    const double k = std::sqrt(S * S / double(n));
    if (!std::isfinite(k) || !std::isfinite(minRadius) || !std::isfinite(maxRadius) || !std::isfinite(padding))
        return nodes;

    // Circle sizes from the page counts.
    qsizetype cmin = nodes.first().urls.size();
    qsizetype cmax = cmin;
    for (const TopicNode& node : std::as_const(nodes)) {
        cmin = std::min(cmin, node.urls.size());
        cmax = std::max(cmax, node.urls.size());
    }
    const double range = cmin < cmax ? double(cmax - cmin) : 1.0;
    std::vector<double> r(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = double(nodes[i].urls.size() - cmin) / range;
        r[size_t(i)] = minRadius + (maxRadius - minRadius) * std::log(1.0 + kRadiusCurve * t);
        nodes[i].radius = r[size_t(i)];
    }

    // Edges, one per related pair, owned by the node that lists it first.
    QHash<QString, int> topicIndex;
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
            const quint64 key = (quint64(std::min(i, j)) << 32) | quint64(std::max(i, j));
            if (pairs.contains(key))
                continue;
            pairs.insert(key);
            edges.push_back({i, j, nodes[i].category == nodes[j].category});
        }
    }

    Positions p(n);
    const QList<QPointF> seeds = forceLayoutSeedPositions(nodes, containerWidth);
    for (int i = 0; i < n; ++i)
        p.set(i, {seeds[i].x(), seeds[i].y()});
    try {
        ForceLayoutRun run(r, std::move(edges), S, k, padding);
        run.positions() = p;
        run.simulate();
        run.removeOverlaps();
        p = run.positions();
    } catch (const std::bad_alloc&) {
        // The working data is linear in the nodes and edges, but a machine may still run short: the
        // nodes then keep their start positions rather than take the application down.
    }

    // The leftmost and topmost circle edges go to the padding.
    double minX = p.x[0] - r[0];
    double minY = p.y[0] - r[0];
    for (int i = 1; i < n; ++i) {
        minX = std::min(minX, p.x[size_t(i)] - r[size_t(i)]);
        minY = std::min(minY, p.y[size_t(i)] - r[size_t(i)]);
    }
    for (int i = 0; i < n; ++i)
        nodes[i].position = QPointF(p.x[size_t(i)] + padding - minX, p.y[size_t(i)] + padding - minY);
    return nodes;
}

} // namespace cadrix
