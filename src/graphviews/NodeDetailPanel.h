#pragma once

#include "models/TopicNode.h"

#include <QWidget>

namespace cadrix {

class KnowledgeGraphBody;

// The panel under the knowledge graph for the selected node: its topic, category and page count, a
// close button, the chips of the topics it connects to, and its pages (bookmarked first), each with
// a button that opens the page (web pages only) and one that asks for a to-do about it.
class NodeDetailPanel : public QWidget {
    Q_OBJECT
public:
    NodeDetailPanel(KnowledgeGraphBody& body, const TopicNode& node, QWidget* parent = nullptr);

    const TopicNode& node() const { return m_node; }

    // "· 1 page", "· 12 pages".
    static QString pageCountText(qsizetype count);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeConnections();
    QWidget* makePageList();
    QRectF cardRect() const;

    KnowledgeGraphBody& m_body;
    TopicNode m_node;
    QWidget* m_handle = nullptr;
    QWidget* m_pages = nullptr;
};

} // namespace cadrix
