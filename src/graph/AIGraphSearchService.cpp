/*
 * Asks a model which topics of a graph match a free-text query and returns their node ids.
 * searchTopics normalises the query and answers from a per-query cache when it can. Otherwise it
 * builds the prompt on a worker, sends one proxy request, and decodes and maps the answer on
 * another worker. After each await it checks that the service still exists, and a cache generation
 * counter keeps answers that were started before clearCache out of the new cache.
 */
#include "graph/AIGraphSearchService.h"

#include "backend/ModelProxy.h"
#include "backend/ModelRoute.h"
#include "graph/TopicPrompts.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/PageAddress.h"

#include <QCoroFuture>
#include <QtConcurrent>

namespace cadrix {

namespace {

bool isSpaceOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// The answer as a JSON array of texts; nullopt for anything else.
std::optional<QStringList> decodeNames(const QByteArray& data) {
    // Invalid JSON, JSON that is not an array, or an array holding a non-text item all give
    // nullopt.
    const std::optional<QJsonDocument> document = json::parse(data);
    if (!document || !document->isArray())
        return std::nullopt;
    return json::decodeArray<QString>(QJsonValue(document->array()), json::stringValue);
}

} // namespace

AIGraphSearchService& AIGraphSearchService::shared() {
    static AIGraphSearchService service;
    return service;
}

QUrl AIGraphSearchService::apiBase() { return modelProxyEndpoint(ModelRoute::kGrokProxyPath); }

QString AIGraphSearchService::normalizedQuery(const QString& query) {
    qsizetype begin = 0;
    qsizetype end = query.size();
    // Only spaces and tabs are trimmed, not newlines; example: "\t Rust  " becomes "rust".
    while (begin < end && isSpaceOrTab(query[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(query[end - 1]))
        --end;
    return query.mid(begin, end - begin).toLower();
}

QString AIGraphSearchService::requestText(const QString& normalizedQuery, const QList<TopicNode>& nodes) {
    QStringList lines;
    lines.reserve(nodes.size());
    for (const TopicNode& node : nodes) {
        // Each line reads topic | category | up to three samples, each cut to 70 characters; empty
        // titles are skipped and do not count toward the three.
        QString line = node.topic + QStringLiteral(" | ") + node.category;
        QStringList samples;
        for (const QString& title : node.titles) {
            if (title.isEmpty())
                continue;
            samples.append(PageAddress::titleWithoutQuery(title, node.urls).left(70));
            if (samples.size() == 3)
                break;
        }
        if (!samples.isEmpty())
            line += QStringLiteral(" | ") + samples.join(QStringLiteral(", "));
        lines.append(line);
    }
    return QStringLiteral("Query: \"") + normalizedQuery + QStringLiteral("\"\n\nTopics (name | category | sample titles):\n")
         + lines.join(QLatin1Char('\n'));
}

QStringList AIGraphSearchService::mapToNodeIds(const QStringList& names, const QList<TopicNode>& nodes) {
    // The first node of each exact topic and of each lower-cased topic, looked up by hash: an
    // answer may name many thousands of topics.
    QHash<QString, const TopicNode*> byTopic;
    QHash<QString, const TopicNode*> byLoweredTopic;
    byTopic.reserve(nodes.size());
    byLoweredTopic.reserve(nodes.size());
    for (const TopicNode& node : nodes) {
        // Only the first node for each key is kept, so among duplicate topics the earliest in
        // `nodes` wins.
        if (!byTopic.contains(node.topic))
            byTopic.insert(node.topic, &node);
        const QString lowered = node.topic.toLower();
        if (!byLoweredTopic.contains(lowered))
            byLoweredTopic.insert(lowered, &node);
    }
    QStringList ids;
    for (const QString& name : names) {
        // The order is exact topic, then case-insensitive topic, then the first node whose topic
        // appears inside the name, case-sensitively; a name that matches none of these is dropped.
        // Example: "Rust lang" maps to a node "Rust" through the substring step.
        const TopicNode* found = byTopic.value(name);
        if (!found)
            found = byLoweredTopic.value(name.toLower());
        if (!found)
            for (const TopicNode& node : nodes)
                if (name.contains(node.topic)) {
                    found = &node;
                    break;
                }
        // Duplicates are kept: two names that resolve to one node give its id twice.
        if (found)
            ids.append(found->id);
    }
    return ids;
}

void AIGraphSearchService::clearCache() {
    // Bumping the generation makes searches still in flight skip their cache insert.
    m_cache.clear();
    ++m_cacheGeneration;
}

QCoro::Task<QStringList> AIGraphSearchService::searchTopics(QString query, QList<TopicNode> nodes) {
    // An empty node list, or a query that is blank after trimming, returns an empty list without
    // any request.
    if (nodes.isEmpty())
        co_return QStringList{};
    const QString normalized = normalizedQuery(query);
    if (normalized.isEmpty())
        co_return QStringList{};
    if (const auto cached = m_cache.constFind(normalized); cached != m_cache.constEnd())
        co_return *cached;

    ModelProxyRequest request;
    request.endpoint = apiBase();
    request.model = model;
    request.systemPrompt = graphSearchSystemPrompt();
    // A weak reference to the service's life token: once it has expired after an await, the
    // service is gone and none of its members may be touched.
    const std::weak_ptr<const bool> alive = m_alive;
    auto writing = QtConcurrent::run([normalized, nodes] { return requestText(normalized, nodes); });
    request.userText = co_await writing;
    if (alive.expired())
        co_return QStringList{};
    request.temperature = 0.0;
    request.timeout = ModelProxyRequest::kDefaultTimeout;

    // Captured before sending, so a clearCache during the request or the decoding shows up as a
    // changed value.
    const quint64 generation = m_cacheGeneration;
    const ModelProxyOutcome outcome = co_await sendModelProxyRequest(std::move(request));
    if (alive.expired())
        co_return QStringList{};
    if (!outcome.isSuccess()) {
        // failureLine gives nothing for an offline run, so only real failures are logged; every
        // failure returns an empty list and caches nothing.
        if (const std::optional<QString> line = outcome.failureLine(QStringLiteral("[AIGraphSearchService] Topic search request failed: ")))
            logLine(*line);
        co_return QStringList{};
    }
    // A long answer is decoded and mapped on a worker; only the ids come back.
    auto reading = QtConcurrent::run([data = outcome.data, nodes]() -> std::optional<QStringList> {
        const std::optional<QStringList> names = decodeNames(data);
        if (!names)
            return std::nullopt;
        return mapToNodeIds(*names, nodes);
    });
    const std::optional<QStringList> answer = co_await reading;
    if (alive.expired())
        co_return QStringList{};
    if (!answer) {
        logLine(QStringLiteral("[AIGraphSearchService] Topic search answer could not be decoded"));
        co_return QStringList{};
    }
    const QStringList ids = *answer;
    // An answer about the nodes of a graph that has since been replaced stays out of the new cache.
    if (generation == m_cacheGeneration)
        m_cache.insert(normalized, ids);
    co_return ids;
}

} // namespace cadrix
