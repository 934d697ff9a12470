#pragma once

#include "models/TopicNode.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace cadrix {

// Finds the topic nodes of the knowledge graph that match a search text by asking the model, and
// remembers every answer by its query until the graph changes. Main thread; calls may overlap
// while their requests wait.
class AIGraphSearchService {
public:
    static inline const QString model = QStringLiteral("grok-4-1-fast-non-reasoning");

    static AIGraphSearchService& shared();

    // The backend base URL followed by "/functions/v1/ai-proxy".
    static QUrl apiBase();

    // The ids of the nodes the model names for `query`, best first; never fails. Empty without
    // nodes, for a query of spaces and tabs only, and when the request fails. A failed request is
    // not remembered, so the next search for the same text asks again.
    QCoro::Task<QStringList> searchTopics(QString query, QList<TopicNode> nodes);

    // Forgets every answer; an answer still on its way for the previous graph is not kept either.
    void clearCache();
    // The remembered answers by normalised query.
    QHash<QString, QStringList> cache() const { return m_cache; }

    // The query without spaces and tabs at both ends (line breaks stay), lower-cased.
    static QString normalizedQuery(const QString& query);
    // The user text of the request for a normalised query.
    static QString requestText(const QString& normalizedQuery, const QList<TopicNode>& nodes);
    // Each answered name to the first node with that exact topic, else the same topic in any case,
    // else a topic contained in the name; names that find no node are dropped.
    static QStringList mapToNodeIds(const QStringList& names, const QList<TopicNode>& nodes);

private:
    QHash<QString, QStringList> m_cache;
    quint64 m_cacheGeneration = 0;
    // Goes with the service: a search that waited while the service went touches nothing of it.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace cadrix
