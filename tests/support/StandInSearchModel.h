#pragma once

#include "LoopbackHttpServer.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

namespace cadrix::test {

class StandInBackend;

// The model behind the stand-in backend's proxy as far as the history search asks it. It tells a
// search request by its system prompt, records it, and answers from the test's script or, by
// default, from what was asked: every listed entry whose title, address or domain holds a word of
// the query, in the order sent, at most 20, with a reason and the title as the matched passage.
// Other proxy requests go on to the stand-in's other handlers.
class StandInSearchModel final : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString id, url, title, visited, domain;
    };
    struct Request {
        QJsonObject body;
        QString query;          // as quoted in the user text
        QString userText;
        QList<Entry> entries;   // as listed
    };
    using Script = std::function<std::optional<HttpAnswer>(const Request&)>;

    explicit StandInSearchModel(StandInBackend& backend, QObject* parent = nullptr);

    void setScript(Script script) { m_script = std::move(script); }
    QList<Request> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    static std::optional<Request> parse(const QJsonObject& body);
    static QString defaultAnswer(const Request& request);

signals:
    void requestArrived(int number);

private:
    Script m_script;
    QList<Request> m_requests;
};

} // namespace cadrix::test
