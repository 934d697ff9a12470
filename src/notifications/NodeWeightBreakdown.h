#pragma once

#include <QString>

namespace cadrix {

// The engagement signals of one topic node; their sum is the node's weight.
struct NodeWeightBreakdown {
    QString topic;
    double windowed = 0.0;
    double depth = 0.0;
    double connectivity = 0.0;
    double breadth = 0.0;
    double velocity = 0.0;

    // The five signals added in field order.
    double total() const { return windowed + depth + connectivity + breadth + velocity; }

    friend bool operator==(const NodeWeightBreakdown&, const NodeWeightBreakdown&) = default;
};

} // namespace cadrix
