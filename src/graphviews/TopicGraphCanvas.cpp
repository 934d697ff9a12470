#include "graphviews/TopicGraphCanvas.h"

#include "graphviews/ForceLayout.h"
#include "platform/Clock.h"
#include "platform/PrivateThreadPool.h"
#include "platform/ReleaseOnWorker.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>
#include <QLineF>
#include <cmath>
#include <numeric>

namespace cadrix {

namespace {

constexpr double kLayoutMinRadius = 22;
constexpr double kLayoutMaxRadius = 58;
constexpr double kMomentumDecay = 0.95;
constexpr double kMomentumStep = 1.0 / 60.0;
constexpr auto kMomentumSleep = std::chrono::milliseconds(16);
constexpr double kMomentumStartSpeed = 50;
constexpr double kMomentumStopSpeed = 5;
constexpr double kScrollZoomFactor = 0.008;
constexpr double kMinFitZoom = 0.25;
constexpr auto kReleaseVelocityWindow = std::chrono::milliseconds(100);

double length(const QPointF& p) { return std::hypot(p.x(), p.y()); }

// The layouts run on threads of their own. The raster paint engine hands each large fill of the
// main thread to the global pool in pieces and waits for them: a layout holding one of its threads
// for seconds would leave the window's frames waiting behind its work. Two threads, so that a newer
// layout starts while a superseded one finishes.
QThreadPool& layoutPool() {
    static QThreadPool* pool = newPrivateThreadPool(2);
    return *pool;
}

bool sameSelection(const std::optional<TopicNode>& a, const std::optional<TopicNode>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

} // namespace

Color topicCategoryColor(const QString& category) {
    static const QHash<QString, SystemColor> colors{
        {QStringLiteral("Technology"), SystemColor::blue},
        {QStringLiteral("Finance"), SystemColor::green},
        {QStringLiteral("Entertainment"), SystemColor::red},
        {QStringLiteral("Social"), SystemColor::purple},
        {QStringLiteral("Shopping"), SystemColor::orange},
        {QStringLiteral("News"), SystemColor::teal},
        {QStringLiteral("Health"), SystemColor::green},
        {QStringLiteral("Education"), SystemColor::indigo},
        {QStringLiteral("Work"), SystemColor::mint},
        {QStringLiteral("Travel"), SystemColor::cyan},
    };
    return colors.value(category, SystemColor::gray);
}

TopicGraphCanvas::TopicGraphCanvas(Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_lastDragTime(clock.continuousNow()) {}

TopicGraphCanvas::~TopicGraphCanvas() = default;

// ---- Inputs

void TopicGraphCanvas::setNodes(const QList<TopicNode>& nodes) {
    const bool changedGraph = nodes != m_nodes;
    m_nodes = nodes;
    if (changedGraph && m_appeared)
        startLayout(m_nodes, true, m_containerSize.width());
}

void TopicGraphCanvas::setEdgesReady(bool ready) {
    if (ready == m_edgesReady)
        return;
    m_edgesReady = ready;
    if (ready && m_appeared)
        startLayout(m_nodes, true, m_containerSize.width());
    emit changed();
}

void TopicGraphCanvas::setSelectedNode(const std::optional<TopicNode>& node) {
    if (sameSelection(node, m_selectedNode)) {
        m_selectedNode = node;
        return;
    }
    m_selectedNode = node;
    if (node)
        animateFocus(*node);
    else
        fitWholeGraph(true);
    emit changed();
}

void TopicGraphCanvas::setHighlightTopicID(const std::optional<QString>& id) {
    if (id == m_highlightTopicID)
        return;
    m_highlightTopicID = id;
    if (!id) {
        selectFromCanvas(std::nullopt);
        return;
    }
    for (const TopicNode& node : std::as_const(m_laid)) {
        if (node.id == *id) {
            selectFromCanvas(node);
            return;
        }
    }
}

void TopicGraphCanvas::selectFromCanvas(const std::optional<TopicNode>& node) {
    const bool differs = !sameSelection(node, m_selectedNode);
    setSelectedNode(node);
    if (differs)
        emit selectedNodeChanged(node);
}

// ---- Layout and reveal

void TopicGraphCanvas::startLayout(const QList<TopicNode>& nodes, bool animated, double width) {
    const quint64 generation = ++m_layoutGeneration;
    ++m_revealGeneration;
    ++m_layoutCount;
    runLayout(nodes, animated, width, generation);
}

QCoro::Task<void> TopicGraphCanvas::runLayout(QList<TopicNode> nodes, bool animated, double width, quint64 generation) {
    QPointer<TopicGraphCanvas> self(this);
    // The index by topic and the edge lines are made on the worker too: on a busy week they are
    // thousands of texts hashed and joined.
    struct Laid {
        QList<TopicNode> nodes;
        QHash<QString, TopicNode> index;
        QList<EdgeSegment> segments;
    };
    // Built outside the co_await expression: g++ 12 mishandles temporaries inside one.
    QFuture<Laid> layout = QtConcurrent::run(
        &layoutPool(),
        [](QList<TopicNode> input, double w) {
            Laid laid;
            laid.nodes = computeForceLayout(std::move(input), w, kLayoutMinRadius, kLayoutMaxRadius, kLayoutPadding);
            laid.index.reserve(laid.nodes.size());
            for (const TopicNode& node : std::as_const(laid.nodes))
                laid.index.insert(node.topic, node);
            laid.segments = edgeSegmentsOf(laid.nodes, laid.index);
            return laid;
        },
        nodes, width);
    Laid laid = co_await layout;
    // A newer layout, or the end of the canvas, supersedes this one.
    if (!self || generation != self->m_layoutGeneration) {
        releaseOnWorker(std::move(laid));
        co_return;
    }

    // The layout it replaces is let go on a worker.
    releaseOnWorker(std::make_tuple(std::exchange(m_laid, std::move(laid.nodes)), std::exchange(m_topicIndex, std::move(laid.index)),
                                    std::exchange(m_edgeSegments, std::move(laid.segments))));
    m_visibleNodeCount = 0;
    m_visibleEdgeCount = 0;
    if (!animated)
        fitWholeGraph(false);
    else if (!m_selectedNode)
        fitWholeGraph(true);
    startReveal();
    emit changed();
}

QList<EdgeSegment> TopicGraphCanvas::edgeSegmentsOf(const QList<TopicNode>& laid, const QHash<QString, TopicNode>& topicIndex) {
    QList<EdgeSegment> segments;
    QSet<QString> keys;
    for (const TopicNode& a : laid) {
        for (const QString& related : a.relatedTopics) {
            const auto b = topicIndex.constFind(related);
            if (b == topicIndex.constEnd())
                continue;
            const bool aFirst = QString::compare(a.id, b->id) <= 0;
            const QString key = (aFirst ? a.id : b->id) + QLatin1Char('|') + (aFirst ? b->id : a.id);
            if (keys.contains(key))
                continue;
            keys.insert(key);
            segments.append({a.id, b->id, a.position, b->position});
        }
    }
    return segments;
}

void TopicGraphCanvas::startReveal() {
    const quint64 generation = ++m_revealGeneration;
    m_revealNodeCursor = 0;
    m_revealEdgeCursor = 0;
    m_firstChunkCalled = false;
    QMetaObject::invokeMethod(this, [this, generation] { revealStep(generation); }, Qt::QueuedConnection);
}

// One chunk per pass of the event loop: nodes 20 at a time, then (once the edges are known) edges
// 50 at a time.
void TopicGraphCanvas::revealStep(quint64 generation) {
    if (generation != m_revealGeneration)
        return;
    const int n = int(m_laid.size());
    const int e = int(m_edgeSegments.size());
    if (m_revealNodeCursor < n) {
        m_revealNodeCursor += kNodeChunk;
        m_visibleNodeCount = std::min(n, m_revealNodeCursor);
        if (!m_firstChunkCalled && m_visibleNodeCount >= 1) {
            m_firstChunkCalled = true;
            emit firstChunkRendered();
        }
    } else if (m_edgesReady && m_revealEdgeCursor < e) {
        m_revealEdgeCursor += kEdgeChunk;
        m_visibleEdgeCount = std::min(e, m_revealEdgeCursor);
    } else {
        return;
    }
    emit changed();
    QMetaObject::invokeMethod(this, [this, generation] { revealStep(generation); }, Qt::QueuedConnection);
}

// ---- Fit and viewport

namespace {

struct Box {
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
};

Box boxOf(const QList<TopicNode>& nodes) {
    Box b;
    for (const TopicNode& node : nodes) {
        b.minX = std::min(b.minX, node.position.x() - node.radius);
        b.maxX = std::max(b.maxX, node.position.x() + node.radius);
        b.minY = std::min(b.minY, node.position.y() - node.radius);
        b.maxY = std::max(b.maxY, node.position.y() + node.radius);
    }
    return b;
}

// The zoom at which the box and its padding just fill the view, before any limit.
double fillingZoom(const Box& b, double padding, double W, double H) {
    return std::min(W / (2 * padding + std::max(1.0, b.maxX - b.minX)), H / (2 * padding + std::max(1.0, b.maxY - b.minY)));
}

} // namespace

TopicGraphCanvas::Fit TopicGraphCanvas::fitToView(const QList<TopicNode>& nodes, double padding, const QSizeF& size) {
    const double W = size.width();
    const double H = size.height();
    if (nodes.isEmpty() || !(W > 0) || !(H > 0))
        return {};
    const Box b = boxOf(nodes);
    const double cap = nodes.size() == 1 ? 1.8 : 2.5;
    const double zoom = std::max(kMinFitZoom, std::min(fillingZoom(b, padding, W, H), cap));
    return {zoom, QPointF(W * 0.5 - zoom * (b.minX + b.maxX) * 0.5, H * 0.5 - zoom * (b.minY + b.maxY) * 0.5)};
}

TopicGraphCanvas::Fit TopicGraphCanvas::focusFit(const QList<TopicNode>& focus, double padding, const QSizeF& size) {
    const Fit fit = fitToView(focus, padding, size);
    if (focus.size() < 2 || !(size.width() > 0) || !(size.height() > 0))
        return fit;
    if (fillingZoom(boxOf(focus), padding, size.width(), size.height()) >= kMinFitZoom)
        return fit;
    // Centring the whole set could leave the selected node itself outside the view, and centring the
    // node wastes the view on the side where it has few neighbours: as far out as a fit goes, the
    // pan that keeps the node in view and shows the most of the others.
    const double z = kMinFitZoom;
    const QPointF pan = mostShownPan(focus, z, size);
    return {z, pan};
}

namespace {

// The pans (in view points) at which a node's circle lies wholly within the view: one interval per
// axis.
struct PanRange {
    double minX, maxX, minY, maxY;
};

PanRange panRangeOf(const TopicNode& node, double zoom, const QSizeF& size) {
    const double r = node.radius * zoom;
    const QPointF p = node.position * zoom;
    return {r - p.x(), size.width() - r - p.x(), r - p.y(), size.height() - r - p.y()};
}

} // namespace

QPointF TopicGraphCanvas::mostShownPan(const QList<TopicNode>& focus, double zoom, const QSizeF& size) {
    const PanRange must = panRangeOf(focus.first(), zoom, size);
    const QPointF centred = QPointF(size.width() * 0.5, size.height() * 0.5) - focus.first().position * zoom;
    if (must.minX > must.maxX || must.minY > must.maxY)
        return centred; // a view smaller than the node: its centre
    // Each neighbour shows for the pans within its range: the best pan lies where the most ranges
    // overlap inside the selected node's. Sweep the cells between the ranges' left edges; within a
    // cell the ranges open in x stay the same, and a sweep along y finds their deepest overlap.
    QList<PanRange> ranges;
    ranges.reserve(focus.size() - 1);
    for (qsizetype i = 1; i < focus.size(); ++i) {
        const PanRange r = panRangeOf(focus[i], zoom, size);
        const PanRange clipped{std::max(r.minX, must.minX), std::min(r.maxX, must.maxX), std::max(r.minY, must.minY),
                               std::min(r.maxY, must.maxY)};
        if (clipped.minX <= clipped.maxX && clipped.minY <= clipped.maxY)
            ranges.append(clipped);
    }
    if (ranges.isEmpty())
        return centred;
    QList<double> lefts{must.minX};
    for (const PanRange& r : std::as_const(ranges))
        lefts.append(r.minX);
    std::sort(lefts.begin(), lefts.end());
    lefts.erase(std::unique(lefts.begin(), lefts.end()), lefts.end());
    // The ranges by their lower and by their upper y edge, for the sweep.
    QList<int> byMinY(ranges.size()), byMaxY(ranges.size());
    std::iota(byMinY.begin(), byMinY.end(), 0);
    std::iota(byMaxY.begin(), byMaxY.end(), 0);
    std::sort(byMinY.begin(), byMinY.end(), [&](int a, int b) { return ranges[a].minY < ranges[b].minY; });
    std::sort(byMaxY.begin(), byMaxY.end(), [&](int a, int b) { return ranges[a].maxY < ranges[b].maxY; });

    int best = -1;
    QPointF bestPan = centred;
    double bestDistance = 0;
    QList<char> open(ranges.size());
    for (qsizetype l = 0; l < lefts.size(); ++l) {
        const double x = lefts[l];
        // The cell [x, right]: up to the next left edge or the first right edge of an open range.
        double right = l + 1 < lefts.size() ? lefts[l + 1] : must.maxX;
        right = std::min(right, must.maxX);
        for (qsizetype i = 0; i < ranges.size(); ++i) {
            open[i] = ranges[i].minX <= x && x <= ranges[i].maxX;
            if (open[i])
                right = std::min(right, ranges[i].maxX);
        }
        int depth = 0;
        qsizetype up = 0;
        for (qsizetype d = 0; d < byMinY.size(); ++d) {
            const int i = byMinY[d];
            if (!open[i])
                continue;
            const double y = ranges[i].minY;
            // Ranges that closed below this one no longer count.
            while (up < byMaxY.size() && ranges[byMaxY[up]].maxY < y) {
                if (open[byMaxY[up]])
                    --depth;
                ++up;
            }
            ++depth;
            if (depth < best)
                continue;
            // Of equally good pans, the one that keeps the node nearest the middle (told by the
            // overlap's lower corner, so that its upper edge is looked for only when it wins).
            const double x0 = (x + right) * 0.5;
            if (depth == best && QLineF(QPointF(x0, y), centred).length() >= bestDistance)
                continue;
            // The overlap reaches up to the lowest upper edge of the ranges open here.
            double top = must.maxY;
            for (qsizetype k = up; k < byMaxY.size(); ++k)
                if (open[byMaxY[k]] && ranges[byMaxY[k]].minY <= y) {
                    top = ranges[byMaxY[k]].maxY;
                    break;
                }
            best = depth;
            bestPan = QPointF(x0, (y + top) * 0.5);
            bestDistance = QLineF(QPointF(x0, y), centred).length();
        }
    }
    return bestPan;
}

void TopicGraphCanvas::applyFit(const QList<TopicNode>& nodes, double padding) {
    setFit(fitToView(nodes, padding, m_containerSize), std::nullopt);
}

void TopicGraphCanvas::animateFit(const QList<TopicNode>& nodes, double padding) {
    cancelMomentum();
    setFit(fitToView(nodes, padding, m_containerSize), Animation::spring(0.45, 0.82));
}

void TopicGraphCanvas::animateFocus(const TopicNode& selected) {
    cancelMomentum();
    m_showsWholeGraph = false;
    setFit(focusFit(focusNodes(selected), kFocusPadding, m_containerSize), Animation::spring(0.45, 0.82));
}

void TopicGraphCanvas::fitWholeGraph(bool animated) {
    if (animated)
        animateFit(m_laid, kFitPadding);
    else
        applyFit(m_laid, kFitPadding);
    m_showsWholeGraph = true;
}

void TopicGraphCanvas::setFit(const Fit& fit, const std::optional<Animation>& animation) {
    m_zoom = m_baseZoom = fit.zoom;
    m_panOffset = m_dragStartOffset = fit.offset;
    setViewport(m_zoom, m_panOffset, animation);
}

// Moves what is drawn to the state's zoom and pan, at once or along the animation.
void TopicGraphCanvas::setViewport(double zoom, const QPointF& pan, const std::optional<Animation>& animation) {
    AnimatedValue::stop(m_viewportAnimation);
    if (!animation || animation->durationMs() <= 0) {
        m_displayZoom = zoom;
        m_displayPan = pan;
        emit changed();
        return;
    }
    const double fromZoom = m_displayZoom;
    const QPointF fromPan = m_displayPan;
    m_viewportAnimation = AnimatedValue::run(
        this, *animation, 0.0, 1.0, [this, fromZoom, fromPan, zoom, pan](qreal t) {
            m_displayZoom = fromZoom + (zoom - fromZoom) * t;
            m_displayPan = fromPan + (pan - fromPan) * t;
            emit changed();
        });
}

void TopicGraphCanvas::zoomAroundCursor(double ratio, double newZoom, const Animation& animation) {
    m_showsWholeGraph = false;
    m_panOffset = m_panOffset * ratio + m_cursorPosition * (1 - ratio);
    m_zoom = m_baseZoom = newZoom;
    m_dragStartOffset = m_panOffset;
    setViewport(m_zoom, m_panOffset, animation);
}

QPointF TopicGraphCanvas::viewToWorld(const QPointF& viewPoint) const { return (viewPoint - m_displayPan) / m_displayZoom; }

std::optional<TopicNode> TopicGraphCanvas::hitTestNode(const QPointF& worldPoint) const {
    for (const TopicNode& node : m_laid)
        if (length(node.position - worldPoint) <= node.radius)
            return node;
    return std::nullopt;
}

std::optional<QSet<QString>> TopicGraphCanvas::highlightedNodeIDs() const {
    if (!m_selectedNode)
        return std::nullopt;
    QSet<QString> ids{m_selectedNode->id};
    for (const QString& related : m_selectedNode->relatedTopics)
        if (const auto found = m_topicIndex.constFind(related); found != m_topicIndex.constEnd())
            ids.insert(found->id);
    return ids;
}

QList<TopicNode> TopicGraphCanvas::focusNodes(const TopicNode& selected) const {
    // The selection may come from the unlaid node list (a connection chip): take its laid copy.
    TopicNode first = selected;
    for (const TopicNode& node : m_laid) {
        if (node.id == selected.id) {
            first = node;
            break;
        }
    }
    QList<TopicNode> focus{first};
    for (const QString& related : selected.relatedTopics)
        if (const auto found = m_topicIndex.constFind(related); found != m_topicIndex.constEnd())
            focus.append(*found);
    return focus;
}

// ---- View events

void TopicGraphCanvas::handleAppear(const QSizeF& size) {
    if (!(size.width() > 1 && size.height() > 1))
        return;
    m_containerSize = size;
    m_appeared = true;
    startLayout(m_nodes, false, size.width());
}

void TopicGraphCanvas::handleSizeChange(const QSizeF& size) {
    if (!m_appeared) {
        handleAppear(size);
        return;
    }
    if (!(size.width() > 1 && size.height() > 1) || size == m_containerSize)
        return;
    const double d = std::abs(size.width() - m_containerSize.width());
    // The layout depends on the width only through the side of its world: a view below the
    // smallest world's width draws the same picture at every width, and a busy week's layout
    // takes seconds.
    const bool sameWorld = forceLayoutWorldSide(size.width()) == forceLayoutWorldSide(m_containerSize.width());
    m_containerSize = size;
    if (d > 1 && !sameWorld)
        startLayout(m_nodes, false, size.width());
    else if (m_selectedNode)
        animateFocus(*m_selectedNode);
    else if (m_showsWholeGraph)
        fitWholeGraph(true); // the room a closed panel gave back, say: the graph stays centred
}

void TopicGraphCanvas::handleClick(const QPointF& viewPoint) {
    cancelMomentum();
    const std::optional<TopicNode> hit = hitTestNode(viewToWorld(viewPoint));
    if (!hit)
        return;
    if (m_selectedNode && m_selectedNode->id == hit->id)
        selectFromCanvas(std::nullopt);
    else
        selectFromCanvas(*hit);
}

void TopicGraphCanvas::handleDoubleClick() {
    cancelMomentum();
    if (m_selectedNode)
        selectFromCanvas(std::nullopt); // the panel closes; the whole graph is fitted
    else
        fitWholeGraph(true);
}

void TopicGraphCanvas::handlePress() { cancelMomentum(); }

void TopicGraphCanvas::handleDragChanged(const QPointF& translation) {
    cancelMomentum();
    const std::chrono::nanoseconds now = m_clock.continuousNow();
    const double dt = std::chrono::duration<double>(now - m_lastDragTime).count();
    if (dt > 0.001 && dt < 0.2)
        m_panVelocity = (translation - m_lastDragTranslation) / dt;
    m_lastDragTime = now;
    m_lastDragTranslation = translation;
    m_showsWholeGraph = false;
    m_panOffset = m_dragStartOffset + translation;
    setViewport(m_zoom, m_panOffset, std::nullopt);
}

void TopicGraphCanvas::handleDragEnded() {
    m_dragStartOffset = m_panOffset;
    // The glide carries on the movement of the last 0.1 s before the release: the speed of the last
    // change, for the part of that time the pointer was still moving. A drag held still before it
    // is let go stops where it is.
    const std::chrono::nanoseconds rest = m_clock.continuousNow() - m_lastDragTime;
    const double moving = 1.0 - std::chrono::duration<double>(rest) / std::chrono::duration<double>(kReleaseVelocityWindow);
    if (moving <= 0)
        m_panVelocity = QPointF();
    else if (moving < 1)
        m_panVelocity *= moving;
    startPanMomentum();
}

void TopicGraphCanvas::startPanMomentum() {
    if (length(m_panVelocity) > kMomentumStartSpeed) {
        m_gliding = true;
        runPanMomentum(kMomentumDecay, kMomentumStep, ++m_momentumGeneration);
    } else {
        m_panVelocity = QPointF();
    }
}

void TopicGraphCanvas::cancelMomentum() {
    if (!m_gliding)
        return;
    ++m_momentumGeneration;
    m_gliding = false;
    m_panVelocity = QPointF();
}

QCoro::Task<void> TopicGraphCanvas::runPanMomentum(double decay, double step, quint64 generation) {
    QPointer<TopicGraphCanvas> self(this);
    Clock& clock = m_clock;
    for (;;) {
        if (!self || generation != self->m_momentumGeneration)
            co_return; // cancelled: the canceller has stopped the glide
        m_panVelocity *= decay;
        m_panOffset += m_panVelocity * step;
        m_dragStartOffset = m_panOffset;
        setViewport(m_zoom, m_panOffset, std::nullopt);
        if (length(m_panVelocity) < kMomentumStopSpeed)
            break;
        co_await clock.sleep(kMomentumSleep);
    }
    m_gliding = false;
    m_panVelocity = QPointF();
}

void TopicGraphCanvas::handleHover(const QPointF& viewPoint) {
    m_cursorPosition = viewPoint;
    const std::optional<TopicNode> hit = hitTestNode(viewToWorld(viewPoint));
    const std::optional<QString> old = m_hoveredId;
    m_hoveredId = hit ? std::optional<QString>(hit->id) : std::nullopt;
    if (!old && m_hoveredId)
        emit pointingChanged(true);
    else if (old && !m_hoveredId)
        emit pointingChanged(false);
    if (old != m_hoveredId)
        emit changed();
}

void TopicGraphCanvas::handleHoverEnded() {
    m_cursorPosition = QPointF();
    if (m_hoveredId) {
        m_hoveredId.reset();
        emit pointingChanged(false);
        emit changed();
    }
}

void TopicGraphCanvas::handleMagnify(double magnification) {
    cancelMomentum();
    const double z = std::clamp((1 + magnification) * m_zoom, kMinGestureZoom, kMaxGestureZoom);
    zoomAroundCursor(z / m_zoom, z, Animation::spring(0.08, 0.9));
}

void TopicGraphCanvas::handleScroll(double dx, double dy, bool zoomModifier) {
    cancelMomentum();
    if (zoomModifier) {
        const double z = std::clamp((1 + kScrollZoomFactor * dy) * m_zoom, kMinGestureZoom, kMaxGestureZoom);
        zoomAroundCursor(z / m_zoom, z, Animation::spring(0.12, 0.86));
        return;
    }
    m_showsWholeGraph = false;
    m_panOffset += QPointF(dx, dy);
    m_dragStartOffset = m_panOffset;
    setViewport(m_zoom, m_panOffset, std::nullopt);
}

} // namespace cadrix
