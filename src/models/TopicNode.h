#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTypeInfo>

namespace cadrix {

// One node of the knowledge graph: a topic, the pages grouped under it and the topics it connects
// to. The canvas changes `position` and `radius` on its own copies.
struct TopicNode {
    QString id;
    QString topic;
    QString category;
    // The topics (and so the ids) of the connected nodes; empty until edges are resolved.
    QStringList relatedTopics;
    QStringList urls;
    QStringList titles;
    QDateTime latestVisit;
    QPointF position;
    double radius = 0.0;

    // A node is the same value while its id and its connections stay the same: moving it, or
    // changing its pages, does not make it a different node.
    friend bool operator==(const TopicNode& a, const TopicNode& b) {
        return a.id == b.id && a.relatedTopics == b.relatedTopics;
    }
};

inline size_t qHash(const TopicNode& node, size_t seed = 0) noexcept { return qHash(node.id, seed); }

} // namespace cadrix

// A node moves by plain memory copy (its members do), so a list of nodes grows in place.
Q_DECLARE_TYPEINFO(cadrix::TopicNode, Q_RELOCATABLE_TYPE);
