#pragma once

#include "LoopbackHttpServer.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace cadrix::test {

class StandInBackend;

// The model behind the stand-in backend's proxy functions, as far as the to-do and insight
// generators ask it. It tells the to-do, single-page and insight requests apart by their system
// prompts, records each with its body and headers, and answers it from the test's script or, by
// default, from what was asked: a to-do for each node the user is on now (window "ACTIVE SESSION"
// or "TODAY"), a to-do about the one page, and one insight joining the first two nodes described.
// Other proxy requests fall through.
class StandInSuggestionModel final : public QObject {
    Q_OBJECT
public:
    enum class Kind { todos, singlePage, insights };

    // One described node of a to-do or insight prompt.
    struct Node {
        QString topic;
        QString category;
        QString window;
        QStringList urls;
    };

    struct Request {
        Kind kind = Kind::todos;
        int number = 0; // arrival order, from 0
        QString path;
        QByteArray authorization;
        QJsonObject body;
        QString model;
        QString systemPrompt;
        QString userText;
        QList<Node> nodes; // to-dos and insights
        QHash<QString, QString> page; // single page: "URL", "Page title", "Topic cluster", "Category"
    };

    using Script = std::function<std::optional<HttpAnswer>(const Request&)>;

    explicit StandInSuggestionModel(StandInBackend& backend, QObject* parent = nullptr);

    void setScript(Kind kind, Script script) { m_scripts.insert(int(kind), std::move(script)); }
    // While holding, answers wait for releaseAll(); the requests still arrive and are recorded.
    void setHoldAnswers(bool hold) { m_hold = hold; }
    void releaseAll();
    int heldCount() const { return int(m_held.size()); }

    QList<Request> requests() const { return m_requests; }
    QList<Request> requests(Kind kind) const;
    void clearRequests() { m_requests.clear(); }

    // A proxy answer whose model content is `content`.
    static HttpAnswer content(const QString& content);
    static QString defaultAnswer(const Request& request);
    static std::optional<Request> parse(const QJsonObject& body);

signals:
    void requestArrived(int number);

private:
    std::optional<HttpAnswer> answer(const QJsonObject& body, const HttpRequestRecord& record);

    QHash<int, Script> m_scripts;
    bool m_hold = false;
    QList<Request> m_requests;
    QList<std::pair<std::shared_ptr<DeferredAnswer>, HttpAnswer>> m_held;
};

} // namespace cadrix::test
