#pragma once

#include "graphviews/KnowledgeGraphBody.h"
#include "graphviews/NodeDetailPanel.h"
#include "graphviews/TopicGraphView.h"

#include <QPointer>
#include <QWidget>

namespace cadrix {

class Button;
class FadeTransition;
class GraphLoadingPlaceholder;
class Label;
class NodePanelSlot;

// The knowledge graph of a list of history entries: the loading picture while the topics are
// extracted, then the zoomable graph (with the loading picture over it until the edges are known and
// the first nodes are drawn), or "No Topics Found"; the navigator through the topic-search
// highlights at the top right; and the selected node's panel underneath. The picture over the graph
// fades out, the navigator fades and grows in from its corner, and the panel slides up from the
// bottom edge along a spring. The Brain tab shows it with the last seven days and the nodes of the
// finished build; the Day View with one day's entries and progress strips.
class KnowledgeGraphBodyView : public QWidget {
    Q_OBJECT
public:
    KnowledgeGraphBodyView(QList<HistoryEntry> entries, QString searchQuery, bool showProgressStrips,
                           std::optional<QList<TopicNode>> cachedNodes, QWidget* parent = nullptr);
    KnowledgeGraphBodyView(QList<HistoryEntry> entries, QString searchQuery, bool showProgressStrips,
                           std::optional<QList<TopicNode>> cachedNodes, KnowledgeGraphBody::Services services,
                           QWidget* parent = nullptr);
    ~KnowledgeGraphBodyView() override;

    // A set of entries with another load key loads the graph again.
    void setEntries(QList<HistoryEntry> entries) { m_body.setEntries(std::move(entries)); }
    // Highlights the topics that match the text (an empty text clears them).
    void setSearchQuery(const QString& query) { m_body.setSearchQuery(query); }

    KnowledgeGraphBody& body() { return m_body; }
    TopicGraphView* graphView() const { return m_canvas; }
    // The panel of the selected node (also while it slides in); none once the selection is cleared,
    // while the panel slides out.
    NodeDetailPanel* panel() const;
    NodePanelSlot* panelSlot() const { return m_panelSlot; }
    // Whether a slide of the panel or a fade of the placeholder or the navigator is running.
    bool isAnimating() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshPanel();
    void layoutOverlays();
    bool eventFilter(QObject* watched, QEvent* event) override;

    KnowledgeGraphBody m_body;
    QWidget* m_loading = nullptr;   // the placeholder alone, while loading
    QWidget* m_graphArea = nullptr; // canvas, navigator and placeholder overlay
    QWidget* m_empty = nullptr;
    QPointer<TopicGraphView> m_canvas;
    GraphLoadingPlaceholder* m_overlay = nullptr;
    FadeTransition* m_overlayFade = nullptr;
    QWidget* m_navigator = nullptr;
    FadeTransition* m_navigatorFade = nullptr;
    Label* m_navigatorCount = nullptr;
    Button* m_previous = nullptr;
    Button* m_next = nullptr;
    NodePanelSlot* m_panelSlot = nullptr;
};

} // namespace cadrix
