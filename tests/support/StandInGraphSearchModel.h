#pragma once

#include "LoopbackHttpServer.h"

#include <QJsonObject>
#include <QObject>
#include <functional>
#include <optional>

namespace cadrix::test {

class StandInBackend;

// The model behind the stand-in backend as far as the knowledge graph's topic search asks it. It
// recognises the request by its system prompt, records it, and answers from the test's script or,
// by default, with the topics (at most five, in list order) whose name or sample titles contain a
// word of the query. Every other proxy request falls through to the stand-in's other handlers.
class StandInGraphSearchModel final : public QObject {
    Q_OBJECT
public:
    struct Request {
        QJsonObject body;
        QString query;      // as quoted on the first line
        QStringList topics; // the names of the topic lines, in order
        QStringList lines;  // the topic lines as sent
    };
    using Script = std::function<std::optional<HttpAnswer>(const Request&)>;

    explicit StandInGraphSearchModel(StandInBackend& backend, QObject* parent = nullptr);

    void setScript(Script script) { m_script = std::move(script); }
    QList<Request> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    static std::optional<Request> parse(const QJsonObject& body);
    static QString defaultAnswer(const Request& request);

signals:
    void requestArrived();

private:
    Script m_script;
    QList<Request> m_requests;
};

} // namespace cadrix::test
