#include "StandInGraphSearchModel.h"

#include "StandInBackend.h"
#include "graph/TopicPrompts.h"
#include "graph/AIGraphSearchService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace cadrix::test {

StandInGraphSearchModel::StandInGraphSearchModel(StandInBackend& backend, QObject* parent) : QObject(parent) {
    backend.addProxyHandler([this](const QJsonObject& body, const HttpRequestRecord&) -> std::optional<HttpAnswer> {
        const std::optional<Request> request = parse(body);
        if (!request)
            return std::nullopt;
        m_requests.append(*request);
        emit requestArrived();
        if (m_script)
            if (std::optional<HttpAnswer> scripted = m_script(*request))
                return scripted;
        return HttpAnswer::json(StandInBackend::chatCompletion(defaultAnswer(*request), AIGraphSearchService::model));
    });
}

std::optional<StandInGraphSearchModel::Request> StandInGraphSearchModel::parse(const QJsonObject& body) {
    if (StandInBackend::messageContent(body, QStringLiteral("system")) != graphSearchSystemPrompt())
        return std::nullopt;
    Request request;
    request.body = body;
    const QString text = StandInBackend::messageContent(body, QStringLiteral("user"));
    const QString head = text.section(QStringLiteral("\n\nTopics (name | category | sample titles):\n"), 0, 0);
    // 'Query: "' is eight characters. For example, the head 'Query: "rust"' (13 characters) gives
    // mid(8, 4), which is "rust".
    request.query = head.mid(8, head.size() - 9); // between 'Query: "' and the closing quote
    const QString list = text.section(QStringLiteral("\n\nTopics (name | category | sample titles):\n"), 1);
    if (!list.isEmpty())
        request.lines = list.split(QLatin1Char('\n'));
    for (const QString& line : std::as_const(request.lines))
        request.topics.append(line.section(QStringLiteral(" | "), 0, 0));
    return request;
}

QString StandInGraphSearchModel::defaultAnswer(const Request& request) {
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]{2,}"));
    QStringList words;
    for (auto it = word.globalMatch(request.query); it.hasNext();)
        words.append(it.next().captured().toLower());
    QJsonArray names;
    // Keeps at most five topics whose lower-cased name, or the part of its line after the second "
    // | ", contains any query word of two or more letters or digits. The category is not searched.
    // For example, the query "Rust async" matches the line "Rust Lang | Programming | ...".
    for (int i = 0; i < request.lines.size() && names.size() < 5; ++i) {
        const QString name = request.topics[i];
        const QString line = request.lines[i].toLower();
        const QString searched = name.toLower() + QLatin1Char(' ') + line.section(QStringLiteral(" | "), 2);
        if (std::any_of(words.begin(), words.end(), [&](const QString& w) { return searched.contains(w); }))
            names.append(name);
    }
    return QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact));
}

} // namespace cadrix::test
