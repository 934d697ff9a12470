#pragma once

#include "models/TopicNode.h"

#include <QList>

namespace cadrix::bench {

// A topic graph of `nodes` nodes in ten categories with `edges` distinct connections between
// pseudo-random pairs (the same graph for the same arguments) and 1 to 40 pages per node.
QList<TopicNode> generatedTopicGraph(int nodes, int edges);

} // namespace cadrix::bench
