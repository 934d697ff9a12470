/*
 * Stands in for the model that answers session summary requests through the backend's proxy. The
 * registered handler parses each body and records and announces a request whose system prompt is
 * the session prompt. It then answers from the script or from defaultAnswer, giving
 * AISessionService::model as the completion's model.
 */
#include "StandInSessionModel.h"

#include "StandInBackend.h"
#include "graph/AISessionService.h"
#include "graph/TopicPrompts.h"

#include <QJsonDocument>

namespace cadrix::test {

StandInSessionModel::StandInSessionModel(StandInBackend& backend, QObject* parent) : QObject(parent) {
    backend.addProxyHandler([this](const QJsonObject& body, const HttpRequestRecord&) -> std::optional<HttpAnswer> {
        const std::optional<Request> request = parse(body);
        if (!request)
            return std::nullopt;
        m_requests.append(*request);
        emit requestArrived();
        if (m_script)
            if (std::optional<HttpAnswer> scripted = m_script(*request))
                return scripted;
        return HttpAnswer::json(StandInBackend::chatCompletion(defaultAnswer(*request), AISessionService::model));
    });
}

std::optional<StandInSessionModel::Request> StandInSessionModel::parse(const QJsonObject& body) {
    if (StandInBackend::messageContent(body, QStringLiteral("system")) != sessionSystemPrompt())
        return std::nullopt;
    Request request;
    request.body = body;
    // "Browsing session:\nDomains: a, b\n\nPages visited:\n- p\n- q"
    const QString text = StandInBackend::messageContent(body, QStringLiteral("user"));
    // The domains come from the rest of the first line after "Domains: ", split on ", "; with no
    // such label the list is empty.
    const QString domains = text.section(QStringLiteral("Domains: "), 1).section(QLatin1Char('\n'), 0, 0);
    request.domains = domains.split(QStringLiteral(", "), Qt::SkipEmptyParts);
    // Only lines after "Pages visited:\n" that begin "- " count as pages, and the marker is
    // removed.
    for (const QString& line : text.section(QStringLiteral("Pages visited:\n"), 1).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("- ")))
            request.pages.append(line.mid(2));
    return request;
}

QString StandInSessionModel::defaultAnswer(const Request& request) {
    // At most three domains are named: 5 pages on [a.com, b.com, c.com, d.com] gives "Browsed 5
    // pages on a.com, b.com, c.com.". The tag is what the service's fallback summary gives for the
    // same domains.
    const QString sites = request.domains.isEmpty() ? QStringLiteral("a few sites") : request.domains.mid(0, 3).join(QStringLiteral(", "));
    const QJsonObject answer{
        {QStringLiteral("summary"), QStringLiteral("Browsed %1 pages on %2.").arg(request.pages.size()).arg(sites)},
        {QStringLiteral("tag"), AISessionService::fallbackSessionSummary(request.domains).tag},
    };
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

} // namespace cadrix::test
