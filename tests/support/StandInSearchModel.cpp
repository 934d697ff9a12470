/*
 * Stands in for the model that answers history search requests sent through the backend's proxy.
 * The constructor registers a handler that runs parse on each proxy body. A body whose system
 * prompt is the search prompt is recorded and announced, then answered by the script or, when
 * there is none or it returns nullopt, by defaultAnswer wrapped as a chat completion.
 */
#include "StandInSearchModel.h"

#include "StandInBackend.h"
#include "graph/TopicPrompts.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace cadrix::test {

namespace {
// Returns the rest of the line after the prefix, or an empty string when the line lacks it: "ID:
// 7" with "ID: " gives "7", "Url: x" with "URL: " gives "".
QString after(const QString& line, const QString& prefix) {
    return line.startsWith(prefix) ? line.mid(prefix.size()) : QString();
}
} // namespace

StandInSearchModel::StandInSearchModel(StandInBackend& backend, QObject* parent) : QObject(parent) {
    backend.addProxyHandler([this](const QJsonObject& body, const HttpRequestRecord&) -> std::optional<HttpAnswer> {
        std::optional<Request> request = parse(body);
        if (!request)
            return std::nullopt;
        m_requests.append(*request);
        // The index is this request's position in requests(), counted from 0 and restarting after
        // clearRequests(); the signal fires before the script runs.
        emit requestArrived(int(m_requests.size()) - 1);
        if (m_script)
            if (std::optional<HttpAnswer> scripted = m_script(*request))
                return scripted;
        return HttpAnswer::json(StandInBackend::chatCompletion(defaultAnswer(*request)));
    });
}

std::optional<StandInSearchModel::Request> StandInSearchModel::parse(const QJsonObject& body) {
    // Only an exact match with the search prompt counts; any other system text declines the body.
    if (StandInBackend::messageContent(body, QStringLiteral("system")) != searchSystemPrompt())
        return std::nullopt;
    Request request;
    request.body = body;
    request.userText = StandInBackend::messageContent(body, QStringLiteral("user"));
    const QString head = QStringLiteral("Query: \"");
    const QString separator = QStringLiteral("\"\n\nHistory entries:\n");
    // The query lies between "Query: \"" and the separator. Without both, the query stays empty,
    // but entries are still read whenever the separator is found.
    const qsizetype end = request.userText.indexOf(separator);
    if (request.userText.startsWith(head) && end >= 0)
        request.query = request.userText.mid(head.size(), end - head.size());
    const QString list = end >= 0 ? request.userText.mid(end + separator.size()) : QString();
    // Blocks are split on "---\n" and need at least five lines in the order ID, URL, Title,
    // Visited, Domain. A line missing its prefix gives an empty field rather than dropping the
    // entry.
    for (const QString& block : list.split(QStringLiteral("---\n"), Qt::SkipEmptyParts)) {
        const QStringList lines = block.split(QLatin1Char('\n'));
        if (lines.size() < 5)
            continue;
        request.entries.append(Entry{after(lines[0], QStringLiteral("ID: ")), after(lines[1], QStringLiteral("URL: ")),
                                     after(lines[2], QStringLiteral("Title: ")), after(lines[3], QStringLiteral("Visited: ")),
                                     after(lines[4], QStringLiteral("Domain: "))});
    }
    return request;
}

QString StandInSearchModel::defaultAnswer(const Request& request) {
    const QStringList words = request.query.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QJsonArray items;
    for (const Entry& entry : request.entries) {
        // Matching is a lowercase substring test, so the word "art" also matches "party.com".
        const QString haystack = (entry.title + QLatin1Char(' ') + entry.url + QLatin1Char(' ') + entry.domain).toLower();
        for (const QString& word : words) {
            if (!haystack.contains(word))
                continue;
            items.append(QJsonObject{
                {QStringLiteral("id"), entry.id},
                {QStringLiteral("relevanceReason"), QStringLiteral("The page is about \"%1\".").arg(word)},
                {QStringLiteral("matchSnippets"),
                 QJsonArray{QJsonObject{{QStringLiteral("match"), entry.title.isEmpty() ? entry.domain : entry.title},
                                        {QStringLiteral("context"), QStringLiteral("Visited %1 on %2.").arg(entry.visited, entry.domain)}}}},
                {QStringLiteral("confidenceScore"), 0.8},
            });
            // Each entry is added at most once, with its first matching word as the reason.
            break;
        }
        // Entries after the twentieth item are not looked at.
        if (items.size() == 20)
            break;
    }
    return QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact));
}

} // namespace cadrix::test
