// Phase 2: which topics relate, from the nodes and the signals of the user's own browsing.
#include "graph/AITopicService.h"

#include "backend/ModelProxy.h"
#include "graph/EdgeSignals.h"
#include "graph/TopicPrompts.h"
#include "platform/Json.h"

#include <QCoroFuture>
#include <QSet>
#include <QtConcurrent>
#include <QUrl>
#include <algorithm>

namespace cadrix {

namespace {
constexpr int maxContextNodes = 15;
} // namespace

QString AITopicService::cacheHost(const QString& text) {
    // Pages are kept by their whole address; the host is read from the part before the query,
    // which a strict parser accepts even when the query holds characters it refuses.
    const QUrl url(normalizedURL(text), QUrl::StrictMode);
    QString host = url.isValid() ? url.host() : QString();
    if (host.isEmpty())
        return text;
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

QList<TopicNode> AITopicService::domainOverlapSignals(const QList<TopicNode>& newNodes,
                                                       const QList<TopicNode>& cachedNodes) const {
    return contextNodes(newNodes, cachedNodes, m_topicsByHost, m_engagementCache);
}

QList<TopicNode> AITopicService::contextNodes(const QList<TopicNode>& newNodes, const QList<TopicNode>& cachedNodes,
                                              const TopicsByHost& topicsByHost, const EngagementCache& engagement) {
    const auto addresses = [](const QList<TopicNode>& nodes) {
        QList<const TopicNode*> list;
        list.reserve(nodes.size());
        for (const TopicNode& node : nodes)
            list.append(&node);
        return list;
    };
    return contextNodes(addresses(newNodes), addresses(cachedNodes), topicsByHost, engagement);
}

QList<TopicNode> AITopicService::contextNodes(const QList<const TopicNode*>& newNodes, const QList<const TopicNode*>& cachedNodes,
                                              const TopicsByHost& topicsByHost, const EngagementCache& engagement) {
    QList<TopicNode> chosen;
    chosen.reserve(newNodes.size() + std::min(cachedNodes.size(), qsizetype(maxContextNodes)));
    for (const TopicNode* node : newNodes)
        chosen.append(*node);
    if (cachedNodes.isEmpty())
        return chosen;

    // A cached topic is related when a page of one of its host's cached answers names it, or when a
    // cached node of that topic shares a category with a new node: one pass over each list.
    QSet<QString> hosts;
    QSet<QString> categories;
    for (const TopicNode* node : newNodes) {
        categories.insert(node->category);
        for (const QString& url : node->urls)
            hosts.insert(cacheHost(url));
    }
    QSet<QString> related;
    for (const QString& host : std::as_const(hosts))
        if (const auto topics = topicsByHost.constFind(host); topics != topicsByHost.constEnd())
            for (auto topic = topics->constBegin(); topic != topics->constEnd(); ++topic)
                related.insert(topic.key());
    for (const TopicNode* cached : cachedNodes)
        if (categories.contains(cached->category))
            related.insert(cached->topic);

    QList<std::pair<double, const TopicNode*>> candidates;
    for (const TopicNode* cached : cachedNodes) {
        if (!related.contains(cached->topic))
            continue;
        double score = 0.0;
        for (const QString& url : cached->urls)
            score += double(engagement.value(url).totalVisits);
        candidates.append({score, cached});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    for (qsizetype i = 0; i < candidates.size() && i < maxContextNodes; ++i)
        chosen.append(*candidates[i].second);
    return chosen;
}

QCoro::Task<std::optional<QList<TopicNode>>> AITopicService::resolveEdges(QList<TopicNode> nodes, QList<HistoryEntry> entries) {
    if (nodes.size() < 2)
        co_return std::nullopt;

    ModelProxyRequest request;
    request.endpoint = apiBase();
    request.model = model;
    request.systemPrompt = edgeSystemPrompt();
    request.temperature = 0.1;
    request.extras = QJsonObject{{QStringLiteral("max_tokens"), 8192}};
    request.timeout = ModelProxyRequest::kDefaultTimeout;
    // The signals compare every two nodes: thousands of topics take seconds, and the body that
    // carries their text is long too; both are written on a worker. One form of the text is held
    // at a time: the signals go once the text is written, the text once the body is, and the body
    // is all that waits for the answer.
    auto writing = QtConcurrent::run([nodes, entries = std::move(entries), request]() mutable {
        {
            const EdgeSignals signals_ = EdgeSignals::compute(nodes, entries);
            entries = {};
            request.userText = signals_.userMessage(nodes);
        }
        request.preparedBody = modelProxyBody(request).value_or(QByteArray());
        if (!request.preparedBody.isEmpty())
            request.userText = QString();
        return request;
    });
    request = co_await writing;
    const ModelProxyOutcome outcome = co_await sendModelProxyRequest(std::move(request));
    if (!outcome.isSuccess())
        co_return std::nullopt;

    auto reading = QtConcurrent::run([nodes = std::move(nodes), data = outcome.data]() -> std::optional<QList<TopicNode>> {
        const std::optional<QJsonDocument> answer = json::parse(data);
        if (!answer || !answer->isArray())
            return std::nullopt;
        const std::optional<QList<NodeRelation>> relations =
            json::decodeArray<NodeRelation>(QJsonValue(answer->array()), NodeRelation::fromJson);
        if (!relations)
            return std::nullopt;
        return EdgeSignals::applyRelations(nodes, *relations);
    });
    co_return co_await reading;
}

} // namespace cadrix
