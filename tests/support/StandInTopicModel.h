#pragma once

#include "LoopbackHttpServer.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <chrono>
#include <functional>
#include <optional>

namespace cadrix::test {

class StandInBackend;

// The model behind the stand-in backend's proxy functions, as far as the topic graph asks it.
// It tells page topic requests (Phase 1) and edge requests (Phase 2) apart by their system prompts,
// records each with its body, and answers it from the test's script or, by default,
// deterministically from what was asked: a page's topic from the leading words of its title (its
// domain when it has no title) and its category from the domain; edges between nodes that share a
// domain or a category. Other proxy requests fall through to the stand-in's own scripts.
class StandInTopicModel final : public QObject {
    Q_OBJECT
public:
    enum class Phase { pageTopics, edges };

    struct Request {
        Phase phase = Phase::pageTopics;
        int number = 0; // arrival order over both phases, from 0
        QJsonObject body;
        QString systemPrompt;
        QString userText;
        // Phase 1: the pages of the list as sent (address and title).
        QList<std::pair<QString, QString>> pages;
        // Phase 2: the topic and category of node1, node2, ... and the node pairs of the
        // domain-overlap section.
        QStringList nodeTopics;
        QStringList nodeCategories;
        QList<std::pair<int, int>> overlapPairs; // node indexes from 0
    };

    // The answer to one request; nullopt gives the default answer.
    using Script = std::function<std::optional<HttpAnswer>(const Request&)>;

    // Answers the proxy requests of `backend` from now on.
    explicit StandInTopicModel(StandInBackend& backend, QObject* parent = nullptr);

    void setPageTopicScript(Script script) { m_pageTopicScript = std::move(script); }
    void setEdgeScript(Script script) { m_edgeScript = std::move(script); }
    // Every answer leaves this long after its request arrived (real time), or after the backend's
    // model latency when that is longer.
    void setLatency(std::chrono::milliseconds latency) { m_latency = latency; }
    // While holding, answers wait for release(); the requests still arrive and are recorded.
    void setHoldAnswers(bool hold) { m_hold = hold; }
    void release(int requestNumber);
    void releaseAll();
    QList<int> heldRequests() const;

    QList<Request> requests() const { return m_requests; }
    QList<Request> requests(Phase phase) const;
    void clearRequests() { m_requests.clear(); }
    // Requests arrived and not yet answered, now and at most so far.
    int inFlight() const { return m_inFlight; }
    int maxInFlight() const { return m_maxInFlight; }

    // A proxy answer whose model content is `content`.
    static HttpAnswer content(const QString& content);
    static HttpAnswer status(int status, const QByteArray& body = "{\"error\":\"scripted\"}");
    // The default answers.
    static QString defaultPageTopics(const Request& request);
    static QString defaultEdges(const Request& request);
    // The request as the topic graph would send it, or nullopt for other requests.
    static std::optional<Request> parse(const QJsonObject& body);

signals:
    void requestArrived(int number);

private:
    std::optional<HttpAnswer> answer(const QJsonObject& body);
    void sent();

    StandInBackend& m_backend;
    Script m_pageTopicScript;
    Script m_edgeScript;
    std::chrono::milliseconds m_latency{0};
    bool m_hold = false;
    QList<Request> m_requests;
    QHash<int, std::pair<std::shared_ptr<DeferredAnswer>, HttpAnswer>> m_held;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
};

} // namespace cadrix::test
