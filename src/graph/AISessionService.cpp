/*
 * Gives a browsing session a one-sentence summary and a short tag. summarizeSession sends the
 * model one request whose user text holds at most 10 domains and 15 pages, and reads back a JSON
 * object with string "summary" and "tag" fields. If the request fails, or the answer lacks either
 * string, it logs a line and answers from fallbackSessionSummary, which matches the lower-cased
 * domains against a fixed keyword table. Nothing is kept between calls.
 */
#include "graph/AISessionService.h"

#include "backend/ModelProxy.h"
#include "backend/ModelRoute.h"
#include "graph/TopicPrompts.h"
#include "platform/Log.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace cadrix {

namespace {

// One row of the fallback table: the tag, the substrings that select it, and the summary returned
// for it.
struct Category {
    QString tag;
    QStringList keywords;
    QString summary;
};

// Rows are tried in this order, so an earlier row wins. For example, "mail.github.com" contains
// both "github" and "mail." and gets Coding.
const QList<Category>& categories() {
    static const QList<Category> table{
        {"Coding", {"github", "stackoverflow"}, "Browsed developer resources and technical documentation."},
        {"Shopping", {"amazon", "ebay", "shop", "etsy"}, "Browsed shopping and product pages."},
        {"Email", {"gmail", "outlook", "mail."}, "Checked and managed email."},
        {"Entertainment", {"youtube", "netflix", "twitch", "hulu"}, "Watched videos and streamed content."},
        {"Social", {"twitter", "x.com", "reddit", "instagram"}, "Scrolled through social media."},
        {"Finance", {"bank", "chase", "fidelity", "robinhood", "mint"}, "Reviewed finances and account activity."},
        {"Work", {"notion", "figma", "linear", "jira", "slack"}, "Worked on projects and productivity tools."},
    };
    return table;
}

// A plain substring test, so the domain must already be lower-case. The "docs." prefix counts only
// for the Coding row.
bool matches(const Category& category, const QString& domain) {
    if (category.tag == QLatin1String("Coding") && domain.startsWith(QLatin1String("docs.")))
        return true;
    for (const QString& keyword : category.keywords)
        if (domain.contains(keyword))
            return true;
    return false;
}

} // namespace

AISessionService& AISessionService::shared() {
    static AISessionService service;
    return service;
}

QUrl AISessionService::apiBase() { return modelProxyEndpoint(ModelRoute::kGrokProxyPath); }

QString AISessionService::sessionText(const QStringList& domains, const QStringList& pages) {
    QStringList pageLines;
    // mid clips to the list's length, so fewer than 15 pages are all listed; no pages leaves the
    // Pages section empty.
    for (const QString& page : pages.mid(0, 15))
        pageLines.append(QStringLiteral("- ") + page);
    return QStringLiteral("Browsing session:\nDomains: ") + domains.mid(0, 10).join(QStringLiteral(", "))
         + QStringLiteral("\n\nPages visited:\n") + pageLines.join(QLatin1Char('\n'));
}

SessionSummary AISessionService::fallbackSessionSummary(const QStringList& domains) {
    QStringList lowered;
    for (const QString& domain : domains)
        lowered.append(domain.toLower());
    // Categories form the outer loop, so table order decides over domain order: ["youtube.com",
    // "github.com"] gives Coding, not Entertainment.
    for (const Category& category : categories())
        for (const QString& domain : lowered)
            if (matches(category, domain))
                return {category.summary, category.tag};
    // Used when there are no domains or none of them matches any row.
    return {QStringLiteral("General browsing session across multiple sites."), QStringLiteral("Browsing")};
}

QCoro::Task<SessionSummary> AISessionService::summarizeSession(QStringList domains, QStringList pages) {
    ModelProxyRequest request;
    request.endpoint = apiBase();
    request.model = model;
    request.systemPrompt = sessionSystemPrompt();
    request.userText = sessionText(domains, pages);
    request.temperature = 0.3;
    request.timeout = ModelProxyRequest::kDefaultTimeout;

    const ModelProxyOutcome outcome = co_await sendModelProxyRequest(std::move(request));
    if (outcome.isSuccess()) {
        const QJsonDocument document = QJsonDocument::fromJson(outcome.data);
        const QJsonObject answer = document.object();
        const QJsonValue summary = answer.value(QStringLiteral("summary"));
        const QJsonValue tag = answer.value(QStringLiteral("tag"));
        if (document.isObject() && summary.isString() && tag.isString())
            co_return SessionSummary{summary.toString(), tag.toString()};
        logLine(QStringLiteral("[AISessionService] Session summary answer could not be decoded; the local summary stands in"));
    } else if (const std::optional<QString> line =
                   outcome.failureLine(QStringLiteral("[AISessionService] Session summary request failed: "))) {
        logLine(*line);
    }
    // Reached both after a failed request and after an answer that could not be decoded.
    co_return fallbackSessionSummary(domains);
}

} // namespace cadrix
