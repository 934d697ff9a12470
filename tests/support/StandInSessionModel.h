#pragma once

#include "LoopbackHttpServer.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

namespace cadrix::test {

class StandInBackend;

// The model behind the stand-in backend as far as the Day View's session summary asks it. It
// recognises the request by its system prompt, records it, and answers from the test's script or,
// by default, with a summary naming the first domains and the keyword table's tag for them. Every
// other proxy request falls through to the stand-in's other handlers.
class StandInSessionModel final : public QObject {
    Q_OBJECT
public:
    struct Request {
        QJsonObject body;
        QStringList domains; // as listed
        QStringList pages;   // as listed
    };
    using Script = std::function<std::optional<HttpAnswer>(const Request&)>;

    explicit StandInSessionModel(StandInBackend& backend, QObject* parent = nullptr);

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
