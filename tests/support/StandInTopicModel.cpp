/*
 * Stands in for the model that answers the topic graph's page topic and edge requests through the
 * backend's proxy. The constructor's handler calls answer, which parses and numbers the request
 * and takes the phase's script answer or its default from defaultPageTopics or defaultEdges. It
 * then stretches the answer's delay to the configured latency. Every answer leaves through a
 * DeferredAnswer, either after a timer or on release while holding, and m_inFlight counts those
 * not yet sent. domainOf and leadingWords build a page's default topic.
 */
#include "StandInTopicModel.h"

#include "StandInBackend.h"
#include "graph/AITopicService.h"
#include "graph/TopicPrompts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace cadrix::test {

namespace {

QString domainOf(const QString& address) {
    QString host = QUrl(address).host();
    if (host.isEmpty())
        return address;
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

// The first two words of a title, each with a capital first letter.
QString leadingWords(const QString& title) {
    // Words are runs of letters and digits, so "hello-WORLD again" gives "Hello World". A title
    // with no such run gives an empty string.
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"));
    QStringList words;
    for (auto it = word.globalMatch(title); it.hasNext() && words.size() < 2;) {
        QString w = it.next().captured();
        w = w.left(1).toUpper() + w.mid(1).toLower();
        words.append(w);
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

StandInTopicModel::StandInTopicModel(StandInBackend& backend, QObject* parent) : QObject(parent), m_backend(backend) {
    backend.addProxyHandler([this](const QJsonObject& body, const HttpRequestRecord&) { return answer(body); });
}

std::optional<StandInTopicModel::Request> StandInTopicModel::parse(const QJsonObject& body) {
    Request request;
    request.body = body;
    request.systemPrompt = StandInBackend::messageContent(body, QStringLiteral("system"));
    request.userText = StandInBackend::messageContent(body, QStringLiteral("user"));
    if (request.systemPrompt == topicSystemPrompt()) {
        request.phase = Phase::pageTopics;
        // Pages follow the first "Pages visited:\n\n". Without that heading the request is still a
        // page topic request, but with no pages.
        const QString list = request.userText.section(QStringLiteral("Pages visited:\n\n"), 1);
        if (!list.isEmpty()) {
            for (const QString& item : list.split(QStringLiteral("\n---\n"))) {
                // The "URL: " and "Title: " prefixes are dropped by length without being checked.
                // The title is everything after the item's first line.
                const QString address = item.section(QLatin1Char('\n'), 0, 0).mid(5);  // after "URL: "
                const QString title = item.section(QLatin1Char('\n'), 1).mid(7);       // after "Title: "
                request.pages.append({address, title});
            }
        }
        return request;
    }
    if (request.systemPrompt == edgeSystemPrompt()) {
        request.phase = Phase::edges;
        // Node lines are read in text order and their numbers are ignored, so nodeTopics[i] is
        // node i+1 only when the lines run node1, node2, and so on. The greedy topic capture ends
        // at the last " [" that still lets the category bracket match.
        static const QRegularExpression nodeLine(QStringLiteral("^node(\\d+): (.*) \\[([^\\]]*)\\] \\| \\d+ pages, "),
                                                 QRegularExpression::MultilineOption);
        for (auto it = nodeLine.globalMatch(request.userText); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            request.nodeTopics.append(m.captured(2));
            request.nodeCategories.append(m.captured(3));
        }
        // Pairs are read only between the overlap heading and "High-engagement pairs", so pairs
        // listed in that later section are not taken.
        const QString overlaps = request.userText.section(QStringLiteral("likely same workflow):\n"), 1)
                                     .section(QStringLiteral("\n\nHigh-engagement pairs"), 0, 0);
        static const QRegularExpression overlapLine(QStringLiteral("^node(\\d+) ↔ node(\\d+): "),
                                                    QRegularExpression::MultilineOption);
        for (auto it = overlapLine.globalMatch(overlaps); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // For example, "node2 ↔ node5: " becomes the pair (1, 4).
            request.overlapPairs.append({m.captured(1).toInt() - 1, m.captured(2).toInt() - 1});
        }
        return request;
    }
    return std::nullopt;
}

QString StandInTopicModel::defaultPageTopics(const Request& request) {
    QJsonArray pages;
    for (const auto& [address, title] : request.pages) {
        const QString domain = domainOf(address);
        // A "(no title)" title, or one with no word, falls back to the service's label for the
        // domain.
        QString topic = title == QLatin1String("(no title)") ? QString() : leadingWords(title);
        if (topic.isEmpty())
            topic = AITopicService::fallbackTopicLabel(domain);
        pages.append(QJsonObject{
            {QStringLiteral("url"), address},
            {QStringLiteral("primaryTopic"), topic},
            {QStringLiteral("category"), AITopicService::fallbackCategory(domain)},
            {QStringLiteral("title"), title},
        });
    }
    return QString::fromUtf8(QJsonDocument(pages).toJson(QJsonDocument::Compact));
}

QString StandInTopicModel::defaultEdges(const Request& request) {
    constexpr int maxRelated = 3;
    const int count = int(request.nodeTopics.size());
    QList<QList<int>> related(count);
    // Links both ways unless the pair is a self-link, already linked, or either node already has
    // three links. Links are always added in pairs, so checking a's list is enough to find
    // duplicates.
    const auto relate = [&related](int a, int b) {
        if (a == b || related[a].contains(b) || related[a].size() >= maxRelated || related[b].size() >= maxRelated)
            return;
        related[a].append(b);
        related[b].append(a);
    };
    // Overlap pairs are linked first, so they take the three slots before category links do;
    // out-of-range indexes are dropped.
    for (const auto& [a, b] : request.overlapPairs)
        if (a >= 0 && b >= 0 && a < count && b < count)
            relate(a, b);
    // Nodes of one named category, in a chain.
    QHash<QString, int> lastOfCategory;
    // Each node is linked to the previous node of the same category: categories [Work, Other,
    // Work, Work] link node1–node3 and node3–node4. "Other" is never chained, and categories are
    // compared case-sensitively.
    for (int i = 0; i < count; ++i) {
        const QString category = request.nodeCategories.value(i);
        if (category == QLatin1String("Other"))
            continue;
        if (const auto last = lastOfCategory.constFind(category); last != lastOfCategory.constEnd())
            relate(*last, i);
        lastOfCategory.insert(category, i);
    }
    QJsonArray relations;
    // Nodes without links are left out, and indexes go back to the 1-based "nodeN" names.
    for (int i = 0; i < count; ++i) {
        if (related[i].isEmpty())
            continue;
        QJsonArray ids;
        for (int j : std::as_const(related[i]))
            ids.append(QStringLiteral("node%1").arg(j + 1));
        relations.append(QJsonObject{{QStringLiteral("node"), QStringLiteral("node%1").arg(i + 1)}, {QStringLiteral("related"), ids}});
    }
    return QString::fromUtf8(QJsonDocument(relations).toJson(QJsonDocument::Compact));
}

HttpAnswer StandInTopicModel::content(const QString& content) {
    return HttpAnswer::json(StandInBackend::chatCompletion(content, AITopicService::model));
}

// Only the status and body are set; everything else keeps HttpAnswer's defaults.
HttpAnswer StandInTopicModel::status(int status, const QByteArray& body) {
    HttpAnswer answer;
    answer.status = status;
    answer.body = body;
    return answer;
}

std::optional<HttpAnswer> StandInTopicModel::answer(const QJsonObject& body) {
    std::optional<Request> request = parse(body);
    if (!request)
        return std::nullopt;
    request->number = int(m_requests.size());
    m_requests.append(*request);

    const Script& script = request->phase == Phase::pageTopics ? m_pageTopicScript : m_edgeScript;
    std::optional<HttpAnswer> given = script ? script(*request) : std::nullopt;
    HttpAnswer answer = given ? *given
                              : content(request->phase == Phase::pageTopics ? defaultPageTopics(*request) : defaultEdges(*request));
    // The reply waits for the longest of the scripted delay, this model's latency and the
    // backend's model latency.
    answer.delay = std::max({answer.delay, m_latency, m_backend.modelLatency()});

    // Every answer leaves through a deferred answer, so that the requests in flight are known.
    auto deferred = std::make_shared<DeferredAnswer>();
    // Counted on arrival and decremented in sent() just before the answer goes out.
    m_maxInFlight = std::max(m_maxInFlight, ++m_inFlight);
    const int number = request->number;
    if (m_hold) {
        // Held answers keep their delay here; release() clears it and sends at once.
        m_held.insert(number, {deferred, answer});
    } else {
        // The timer does the waiting, so the answer it sends carries no delay. Because the timer
        // is tied to this object, it does not fire after the model is destroyed.
        const std::chrono::milliseconds delay = answer.delay;
        answer.delay = std::chrono::milliseconds(0);
        QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, deferred, answer] {
            sent();
            deferred->send(answer);
        });
    }
    // Emitted after the answer is held or scheduled, so a connected slot may call release(number)
    // straight away.
    emit requestArrived(number);
    HttpAnswer later;
    later.deferred = deferred;
    return later;
}

void StandInTopicModel::sent() { --m_inFlight; }

void StandInTopicModel::release(int requestNumber) {
    const auto held = m_held.take(requestNumber);
    // An unknown or already released number finds no held pair and does nothing.
    if (!held.first)
        return;
    HttpAnswer answer = held.second;
    answer.delay = std::chrono::milliseconds(0);
    sent();
    held.first->send(answer);
}

void StandInTopicModel::releaseAll() {
    QList<int> numbers = m_held.keys();
    // QHash keys come unordered, so they are sorted to release in arrival order.
    std::sort(numbers.begin(), numbers.end());
    for (int n : numbers)
        release(n);
}

QList<int> StandInTopicModel::heldRequests() const {
    // Sorted so that tests see the held requests in arrival order.
    QList<int> numbers = m_held.keys();
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QList<StandInTopicModel::Request> StandInTopicModel::requests(Phase phase) const {
    QList<Request> selected;
    for (const Request& r : m_requests)
        if (r.phase == phase)
            selected.append(r);
    return selected;
}

} // namespace cadrix::test
