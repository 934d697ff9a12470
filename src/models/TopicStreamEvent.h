#pragma once

#include "models/TopicNode.h"

#include <QList>

namespace cadrix {

// One step of progress of a topic extraction: the nodes as they stand, or the start of edge
// resolution.
class TopicStreamEvent {
public:
    enum class Kind { nodesUpdated, resolvingEdges };

    static TopicStreamEvent nodesUpdated(QList<TopicNode> nodes) { return TopicStreamEvent(Kind::nodesUpdated, std::move(nodes)); }
    static TopicStreamEvent resolvingEdges() { return TopicStreamEvent(Kind::resolvingEdges, {}); }

    Kind kind() const { return m_kind; }
    // The payload of nodesUpdated; empty for resolvingEdges.
    const QList<TopicNode>& nodes() const { return m_nodes; }

private:
    TopicStreamEvent(Kind kind, QList<TopicNode> nodes) : m_kind(kind), m_nodes(std::move(nodes)) {}

    Kind m_kind;
    QList<TopicNode> m_nodes;
};

} // namespace cadrix
