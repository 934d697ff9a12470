#pragma once

#include "models/TopicNode.h"
#include "ui/Animation.h"
#include "ui/Color.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include "ui/AnimatedValue.h"
#include <chrono>
#include <optional>

namespace cadrix {

class Clock;

// One drawn edge: the ids of its two nodes and their positions at layout time.
struct EdgeSegment {
    QString fromID;
    QString toID;
    QPointF from;
    QPointF to;
};

// The state and behaviour of the knowledge graph's zoomable canvas, without a widget: it lays the
// nodes out on a worker whenever the nodes, the readiness of the edges or the width change (a newer
// layout supersedes an older one), reveals nodes 20 and then edges 50 at a time, fits the drawing
// into the view, tracks the selection, and turns drags, hovers, pinches and scrolls into pan and
// zoom. Main thread.
//
// A world point w shows at w × zoom + panOffset in the view. `zoom()` and `panOffset()` are the
// values the state settles at; `displayZoom()` and `displayPan()` are what is drawn while an animated
// change moves towards them.
class TopicGraphCanvas : public QObject {
    Q_OBJECT
public:
    static constexpr double kLayoutPadding = 40;
    static constexpr double kFitPadding = 40;
    static constexpr double kFocusPadding = 64;
    static constexpr double kMinGestureZoom = 0.15;
    static constexpr double kMaxGestureZoom = 6.0;
    static constexpr int kNodeChunk = 20;
    static constexpr int kEdgeChunk = 50;

    explicit TopicGraphCanvas(Clock& clock, QObject* parent = nullptr);
    ~TopicGraphCanvas() override;

    // ---- Inputs from the graph area

    // A new list starts a new, animated layout unless it equals the current one node by node (same
    // ids and related topics): new page counts or categories alone change nothing.
    void setNodes(const QList<TopicNode>& nodes);
    // Turning true lays the graph out again and reveals its edges; turning false changes nothing.
    void setEdgesReady(bool ready);
    // The selection shared with the graph area; the view zooms to the node and its related nodes,
    // or back to the whole graph.
    void setSelectedNode(const std::optional<TopicNode>& node);
    // The topic-search highlight the graph area wants selected (none clears the selection).
    void setHighlightTopicID(const std::optional<QString>& id);

    // ---- View events

    // The view came on screen or changed size (sizes of 1 point or less are ignored).
    void handleAppear(const QSizeF& size);
    void handleSizeChange(const QSizeF& size);
    // A click at a view point: selects the node there, or clears the selection when it is already
    // selected; a click on empty space only stops a glide. A double click clears the selection and
    // fits the whole graph.
    void handleClick(const QPointF& viewPoint);
    void handleDoubleClick();
    // A drag of at least 3 points: the translation since the press.
    void handleDragChanged(const QPointF& translation);
    // The glide carries on the movement of the last 0.1 s before the release: a drag held still
    // before it is let go stops where it is.
    void handleDragEnded();
    // A press stops a glide.
    void handlePress();
    // The pointer at a view point, or gone.
    void handleHover(const QPointF& viewPoint);
    void handleHoverEnded();
    // A pinch (magnification as a change, 0.1 = 10% larger) and a scroll in points; with the zoom
    // modifier (Control) a scroll zooms about the pointer, otherwise it pans.
    void handleMagnify(double magnification);
    void handleScroll(double dx, double dy, bool zoomModifier);

    // ---- State

    const QList<TopicNode>& nodes() const { return m_nodes; }
    bool edgesReady() const { return m_edgesReady; }
    const std::optional<TopicNode>& selectedNode() const { return m_selectedNode; }
    const QList<TopicNode>& laid() const { return m_laid; }
    const QHash<QString, TopicNode>& topicIndex() const { return m_topicIndex; }
    const QList<EdgeSegment>& edgeSegments() const { return m_edgeSegments; }
    QSizeF containerSize() const { return m_containerSize; }
    double zoom() const { return m_zoom; }
    double baseZoom() const { return m_baseZoom; }
    QPointF panOffset() const { return m_panOffset; }
    QPointF dragStartOffset() const { return m_dragStartOffset; }
    QPointF panVelocity() const { return m_panVelocity; }
    QPointF cursorPosition() const { return m_cursorPosition; }
    std::optional<QString> hoveredId() const { return m_hoveredId; }
    int visibleNodeCount() const { return m_visibleNodeCount; }
    int visibleEdgeCount() const { return m_visibleEdgeCount; }
    bool isGliding() const { return m_gliding; }
    // Layouts started so far (each replaces the previous one).
    int layoutCount() const { return m_layoutCount; }
    // Changes whenever a layout starts, and so whenever the edge segments may be replaced.
    quint64 layoutGeneration() const { return m_layoutGeneration; }

    double displayZoom() const { return m_displayZoom; }
    QPointF displayPan() const { return m_displayPan; }

    // ---- Derived values

    QPointF viewToWorld(const QPointF& viewPoint) const;
    // The first laid node whose circle holds the world point.
    std::optional<TopicNode> hitTestNode(const QPointF& worldPoint) const;
    // None without a selection; else the selected node's id and the ids of its related nodes.
    std::optional<QSet<QString>> highlightedNodeIDs() const;
    // The selected node followed by its related nodes, in the order it names them.
    QList<TopicNode> focusNodes(const TopicNode& selected) const;

    struct Fit {
        double zoom = 1;
        QPointF offset;
    };
    // The zoom and pan that show `nodes` centred in a view of `size` (zoom 0.25 … 2.5, or up to 1.8
    // for a single node).
    static Fit fitToView(const QList<TopicNode>& nodes, double padding, const QSizeF& size);
    // The view of a selected node (the first of `focus`) and its related nodes: all of them centred
    // when they fit; otherwise the smallest zoom, panned to show the selected node and as many of the
    // others as a view of that size can hold (whole circles).
    static Fit focusFit(const QList<TopicNode>& focus, double padding, const QSizeF& size);
    // The pan at `zoom` that shows the first node of `focus` whole and the most of the others; of
    // equally good pans the one nearest to the first node's centring.
    static QPointF mostShownPan(const QList<TopicNode>& focus, double zoom, const QSizeF& size);
    // The edge lines of laid nodes, one per related pair, owned by the node that lists it first.
    static QList<EdgeSegment> edgeSegmentsOf(const QList<TopicNode>& laid, const QHash<QString, TopicNode>& topicIndex);

signals:
    // Anything drawn changed (positions, counts, selection, hover, zoom or pan).
    void changed();
    // The selection changed here (click, highlight); the graph area follows.
    void selectedNodeChanged(const std::optional<cadrix::TopicNode>& node);
    // The first nodes of a layout became visible.
    void firstChunkRendered();
    // The pointer entered a node (true) or left the nodes (false).
    void pointingChanged(bool overNode);

private:
    void startLayout(const QList<TopicNode>& nodes, bool animated, double width);
    QCoro::Task<void> runLayout(QList<TopicNode> nodes, bool animated, double width, quint64 generation);
    void startReveal();
    void revealStep(quint64 generation);
    void applyFit(const QList<TopicNode>& nodes, double padding);
    void animateFit(const QList<TopicNode>& nodes, double padding);
    void animateFocus(const TopicNode& selected);
    void fitWholeGraph(bool animated);
    void setFit(const Fit& fit, const std::optional<Animation>& animation);
    void setViewport(double zoom, const QPointF& pan, const std::optional<Animation>& animation);
    void zoomAroundCursor(double ratio, double newZoom, const Animation& animation);
    void selectFromCanvas(const std::optional<TopicNode>& node);
    void cancelMomentum();
    void startPanMomentum();
    QCoro::Task<void> runPanMomentum(double decay, double step, quint64 generation);

    Clock& m_clock;
    QList<TopicNode> m_nodes;
    bool m_edgesReady = false;
    std::optional<TopicNode> m_selectedNode;
    std::optional<QString> m_highlightTopicID;

    QList<TopicNode> m_laid;
    QHash<QString, TopicNode> m_topicIndex;
    QList<EdgeSegment> m_edgeSegments;
    QSizeF m_containerSize{400, 400};
    bool m_appeared = false;
    double m_zoom = 1;
    double m_baseZoom = 1;
    std::optional<QString> m_hoveredId;
    QPointF m_panOffset;
    QPointF m_dragStartOffset;
    QPointF m_cursorPosition;
    QPointF m_panVelocity;
    std::chrono::nanoseconds m_lastDragTime;
    QPointF m_lastDragTranslation;
    // The view still shows the fit of the whole graph (no gesture has moved it since), so a change
    // of the view's height fits it again.
    bool m_showsWholeGraph = false;
    int m_visibleNodeCount = 0;
    int m_visibleEdgeCount = 0;

    quint64 m_layoutGeneration = 0;
    quint64 m_revealGeneration = 0;
    quint64 m_momentumGeneration = 0;
    bool m_gliding = false;
    int m_layoutCount = 0;
    bool m_firstChunkCalled = false;
    int m_revealNodeCursor = 0;
    int m_revealEdgeCursor = 0;

    double m_displayZoom = 1;
    QPointF m_displayPan;
    QPointer<AnimatedValue> m_viewportAnimation;
};

// The canvas's colour for a category name (exact text); any other name is gray.
Color topicCategoryColor(const QString& category);

} // namespace cadrix

Q_DECLARE_METATYPE(std::optional<cadrix::TopicNode>)
