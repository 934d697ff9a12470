/*
 * Stands in for the model that answers to-do, single-page to-do and insight requests through the
 * backend's proxy. The constructor's handler calls answer, which parses the body, numbers the
 * request and records it with its path and authorization header. It then uses the script set for
 * that kind, or else defaultAnswer. With holding on, answers are parked behind deferred answers
 * until releaseAll sends them. nodesOf, listedCategory and compact are parsing and formatting
 * helpers for parse and defaultAnswer.
 */
#include "StandInSuggestionModel.h"

#include "StandInBackend.h"
#include "notifications/InsightService.h"
#include "notifications/TodoService.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace cadrix::test {

namespace {

// The node blocks of a prompt: "Topic: ... | Category: ... | Pages: n | Window: ..." and their
// "URLs: " lines, between `from` and `to`.
QList<StandInSuggestionModel::Node> nodesOf(const QString& text, const QString& from, const QString& to) {
    // Keeps the text after the first `from`, or nothing when `from` is absent. When `to` occurs,
    // only the part before it is kept, so later prompt sections are not read as nodes.
    QString section = text.section(from, 1);
    if (!to.isEmpty() && section.contains(to))
        section = section.section(to, 0, 0);
    QList<StandInSuggestionModel::Node> nodes;
    // Blocks are split on "\n---\n", and any block not starting with "Topic: " is skipped.
    for (const QString& block : section.split(QStringLiteral("\n---\n"), Qt::SkipEmptyParts)) {
        if (!block.startsWith(QLatin1String("Topic: ")))
            continue;
        StandInSuggestionModel::Node node;
        // Only the block's first line holds the " | " fields. The mid offsets are the prefix
        // lengths (7, 10, 8), and the Pages field is not kept.
        const QStringList fields = block.section(QLatin1Char('\n'), 0, 0).split(QStringLiteral(" | "));
        for (const QString& field : fields) {
            if (field.startsWith(QLatin1String("Topic: ")))
                node.topic = field.mid(7);
            else if (field.startsWith(QLatin1String("Category: ")))
                node.category = field.mid(10);
            else if (field.startsWith(QLatin1String("Window: ")))
                node.window = field.mid(8);
        }
        // The URLs line may sit anywhere in the block; if several appear, the last one wins.
        for (const QString& line : block.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("URLs: ")))
                node.urls = line.mid(6).split(QStringLiteral(", "), Qt::SkipEmptyParts);
        nodes.append(node);
    }
    return nodes;
}

QString listedCategory(const QString& category) {
    static const QStringList listed{"travel", "shopping", "technology", "finance", "health", "education", "work", "other"};
    // The check is case-insensitive: "Travel" gives "travel" and "Sports" gives "other".
    const QString lower = category.toLower();
    return listed.contains(lower) ? lower : QStringLiteral("other");
}

QString compact(const QJsonValue& value) {
    // Arrays and objects are serialized compactly; any other value comes out as an empty object.
    return value.isArray() ? QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact))
                           : QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

} // namespace

StandInSuggestionModel::StandInSuggestionModel(StandInBackend& backend, QObject* parent) : QObject(parent) {
    backend.addProxyHandler([this](const QJsonObject& body, const HttpRequestRecord& record) { return answer(body, record); });
}

std::optional<StandInSuggestionModel::Request> StandInSuggestionModel::parse(const QJsonObject& body) {
    Request request;
    request.body = body;
    request.model = body.value(QStringLiteral("model")).toString();
    request.systemPrompt = StandInBackend::messageContent(body, QStringLiteral("system"));
    request.userText = StandInBackend::messageContent(body, QStringLiteral("user"));
    // The kind is chosen by an exact match of the system prompt; a body that matches none is
    // declined.
    if (request.systemPrompt == TodoService::systemPrompt()) {
        request.kind = Kind::todos;
        request.nodes = nodesOf(request.userText, QStringLiteral("Knowledge graph nodes:\n\n"), QStringLiteral("\n\n---\n"));
    } else if (request.systemPrompt == TodoService::singleURLSystemPrompt()) {
        request.kind = Kind::singlePage;
        // Each line is split at its first ": ", so "Page title: A: B" gives key "Page title" and
        // value "A: B". A line without ": " becomes a key with an empty value, and a repeated key
        // keeps its last value.
        for (const QString& line : request.userText.split(QLatin1Char('\n')))
            request.page.insert(line.section(QStringLiteral(": "), 0, 0), line.section(QStringLiteral(": "), 1));
    } else if (request.systemPrompt == InsightService::systemPrompt()) {
        request.kind = Kind::insights;
        request.nodes = nodesOf(request.userText, QStringLiteral("KNOWLEDGE GRAPH NODES:\n\n"),
                                QStringLiteral("\n\n---\nTOP DOMAINS"));
    } else {
        return std::nullopt;
    }
    return request;
}

QString StandInSuggestionModel::defaultAnswer(const Request& request) {
    switch (request.kind) {
    case Kind::todos: {
        QJsonArray todos;
        for (const Node& node : request.nodes) {
            // At most three to-dos are made, in prompt order. Only nodes whose window is exactly
            // "ACTIVE SESSION" or "TODAY" get one, and skipped nodes do not count toward the
            // three.
            if (todos.size() >= 3)
                break;
            if (node.window != QLatin1String("ACTIVE SESSION") && node.window != QLatin1String("TODAY"))
                continue;
            todos.append(QJsonObject{
                {"title", QStringLiteral("Follow up on ") + node.topic},
                {"detail", QStringLiteral("You looked at %1 pages about %2 today.").arg(node.urls.size()).arg(node.topic)},
                {"category", listedCategory(node.category)},
                {"score", 8},
                {"sourceTopics", QJsonArray{node.topic}},
                {"sourceURLs", QJsonArray::fromStringList(node.urls.mid(0, 2))},
            });
        }
        return compact(todos);
    }
    case Kind::singlePage: {
        // When the page title is missing or empty, the to-do is named after the topic cluster.
        const QString title = request.page.value(QStringLiteral("Page title"));
        return compact(QJsonObject{
            {"title", QStringLiteral("Review ") + (title.isEmpty() ? request.page.value(QStringLiteral("Topic cluster")) : title)},
            {"detail", QStringLiteral("You asked for a to-do about this page.")},
            {"category", listedCategory(request.page.value(QStringLiteral("Category")))},
            {"score", 7},
        });
    }
    case Kind::insights: {
        QJsonArray insights;
        // With fewer than two nodes the answer is an empty array. Otherwise one insight links the
        // first two nodes and cites at most one URL of each.
        if (request.nodes.size() >= 2) {
            const Node& a = request.nodes[0];
            const Node& b = request.nodes[1];
            insights.append(QJsonObject{
                {"title", a.topic + QStringLiteral(" and ") + b.topic + QStringLiteral(" are converging")},
                {"detail", QStringLiteral("Both topics drew your attention across several visits.")},
                {"category", listedCategory(a.category)},
                {"kind", "bridge_connection"},
                {"score", 8},
                {"sourceTopics", QJsonArray{a.topic, b.topic}},
                {"sourceURLs", QJsonArray::fromStringList(a.urls.mid(0, 1) + b.urls.mid(0, 1))},
            });
        }
        return compact(insights);
    }
    }
    return QStringLiteral("[]");
}

HttpAnswer StandInSuggestionModel::content(const QString& content) {
    return HttpAnswer::json(StandInBackend::chatCompletion(content));
}

std::optional<HttpAnswer> StandInSuggestionModel::answer(const QJsonObject& body, const HttpRequestRecord& record) {
    std::optional<Request> request = parse(body);
    if (!request)
        return std::nullopt;
    // Numbers are the arrival order counted from the requests kept, so they restart at 0 after
    // clearRequests().
    request->number = int(m_requests.size());
    request->path = record.path;
    request->authorization = record.header("authorization");
    m_requests.append(*request);

    // A kind with no script gives an empty Script, which counts as none. A script that returns
    // nullopt also falls back to the default.
    const Script script = m_scripts.value(int(request->kind));
    std::optional<HttpAnswer> given = script ? script(*request) : std::nullopt;
    const HttpAnswer answer = given ? *given : content(defaultAnswer(*request));
    // Fires after the request is recorded and its answer chosen, before any answer goes out.
    emit requestArrived(request->number);
    if (!m_hold)
        return answer;
    // The HTTP reply carries only the deferred answer, and the chosen answer waits beside it in
    // m_held.
    auto deferred = std::make_shared<DeferredAnswer>();
    m_held.append({deferred, answer});
    HttpAnswer later;
    later.deferred = deferred;
    return later;
}

void StandInSuggestionModel::releaseAll() {
    // m_held is emptied before sending, so each held answer goes out once, in arrival order.
    const auto held = std::exchange(m_held, {});
    for (const auto& [deferred, answer] : held)
        deferred->send(answer);
}

QList<StandInSuggestionModel::Request> StandInSuggestionModel::requests(Kind kind) const {
    QList<Request> selected;
    for (const Request& r : m_requests)
        if (r.kind == kind)
            selected.append(r);
    return selected;
}

} // namespace cadrix::test
