#include "search/AISearchService.h"

#include "backend/HttpCancellation.h"
#include "backend/ModelProxy.h"
#include "backend/ModelRoute.h"
#include "backend/SupabaseService.h"
#include "graph/AITopicService.h"
#include "graph/TopicPrompts.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/PageAddress.h"

#include <QCoroFuture>
#include <QPointer>
#include <QSet>
#include <QtConcurrent>
#include <algorithm>
#include <numeric>

namespace cadrix {

namespace {

// The words of a query: lower-cased, split at every space, empty pieces dropped.
QStringList queryWords(const QString& query) { return query.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts); }

bool matchesAnyWord(const HistoryEntry& entry, const QStringList& words) {
    if (words.isEmpty())
        return false;
    // Title, address and domain joined by spaces: no word holds a space, so each field can be tested
    // on its own.
    const QString title = entry.title().toLower();
    const QString url = entry.url().toLower();
    const QString domain = entry.domain().toLower();
    for (const QString& word : words)
        if (title.contains(word) || url.contains(word) || domain.contains(word))
            return true;
    return false;
}

std::optional<MatchSnippet> decodeSnippet(const QJsonValue& value) {
    json::StrictObject object(value);
    MatchSnippet snippet;
    snippet.match = object.string(QStringLiteral("match"));
    snippet.context = object.optionalString(QStringLiteral("context"));
    if (!object.ok())
        return std::nullopt;
    return snippet;
}

struct AnswerItem {
    QString id;
    QString relevanceReason;
    QList<MatchSnippet> matchSnippets;
    double confidenceScore = 0.0;
};

std::optional<AnswerItem> decodeItem(const QJsonValue& value) {
    json::StrictObject object(value);
    AnswerItem item;
    item.id = object.string(QStringLiteral("id"));
    item.relevanceReason = object.string(QStringLiteral("relevanceReason"));
    const QJsonArray snippets = object.array(QStringLiteral("matchSnippets"));
    item.confidenceScore = object.number(QStringLiteral("confidenceScore"));
    if (!object.ok())
        return std::nullopt;
    std::optional<QList<MatchSnippet>> decoded = json::decodeArray<MatchSnippet>(snippets, decodeSnippet);
    if (!decoded)
        return std::nullopt;
    item.matchSnippets = std::move(*decoded);
    return item;
}

} // namespace

AISearchService::AISearchService(QObject* parent) : QObject(parent), m_backend(nullptr) {}

AISearchService::AISearchService(SupabaseService& backend, QObject* parent) : QObject(parent), m_backend(&backend) {}

QUrl AISearchService::apiBase() const {
    return modelProxyEndpoint(ModelRoute::kGrokProxyPath, m_backend ? *m_backend : SupabaseService::shared());
}

// One short line: it fits the result list's banner in the 480-wide window.
QString AISearchService::failureMessage() { return tr("AI search unavailable — showing keyword matches instead."); }

namespace {
// What one query picks from the history: the entries sent to the model, and those that hold a word.
struct Picked {
    QList<HistoryEntry> candidates;
    QList<HistoryEntry> matches;
};

Picked pick(const QString& query, const QList<HistoryEntry>& entries) {
    // Newest first; entries of the same moment keep their order.
    QList<qint64> times;
    times.reserve(entries.size());
    for (const HistoryEntry& entry : entries)
        times.append(entry.lastVisitMSecs());
    QList<qsizetype> order(entries.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return times[a] > times[b]; });

    Picked picked;
    const QStringList words = queryWords(query);
    if (!words.isEmpty()) {
        for (qsizetype index : order) {
            if (matchesAnyWord(entries[index], words)) {
                picked.matches.append(entries[index]);
                if (picked.matches.size() == AISearchService::maxCandidates)
                    break;
            }
        }
    }
    if (picked.matches.size() >= AISearchService::minKeywordMatches) {
        picked.candidates = picked.matches;
        return picked;
    }
    for (qsizetype i = 0; i < order.size() && i < AISearchService::maxCandidates; ++i)
        picked.candidates.append(entries[order[i]]);
    return picked;
}
} // namespace

QList<HistoryEntry> AISearchService::candidates(const QString& query, const QList<HistoryEntry>& entries) {
    return pick(query, entries).candidates;
}

QList<HistoryEntry> AISearchService::keywordMatches(const QString& query, const QList<HistoryEntry>& entries) {
    return pick(query, entries).matches;
}

QString AISearchService::userText(const QString& query, const QList<HistoryEntry>& candidates) {
    QStringList blocks;
    blocks.reserve(candidates.size());
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const HistoryEntry& entry = candidates[i];
        // Neither the address nor the id (which holds the whole address) carries the query and
        // fragment, which may hold tokens and searches: the address goes without them, and each
        // entry is named by its place in the list.
        blocks.append(QStringLiteral("---\nID: ") + candidateID(i) + QStringLiteral("\nURL: ") +
                      AITopicService::normalizedURL(entry.url()) + QStringLiteral("\nTitle: ") + PageAddress::titleWithoutQuery(entry.title(), entry.url()) +
                      QStringLiteral("\nVisited: ") + entry.lastVisit().toUTC().toString(Qt::ISODate) +
                      QStringLiteral("\nDomain: ") + entry.domain() + QStringLiteral("\n(no page content available)"));
    }
    return QStringLiteral("Query: \"") + query + QStringLiteral("\"\n\nHistory entries:\n") + blocks.join(QLatin1Char('\n'));
}

QString AISearchService::candidateID(qsizetype index) { return QString::number(index + 1); }

std::optional<QList<SearchResult>> AISearchService::decodeAnswer(const QString& content, const QList<HistoryEntry>& candidates) {
    const std::optional<QJsonDocument> document = json::parse(content.toUtf8());
    if (!document || !document->isArray())
        return std::nullopt;
    const std::optional<QList<AnswerItem>> items = json::decodeArray<AnswerItem>(document->array(), decodeItem);
    if (!items)
        return std::nullopt;

    QList<SearchResult> results;
    QSet<QString> answered;
    for (const AnswerItem& item : *items) {
        bool isNumber = false;
        const qsizetype index = item.id.toLongLong(&isNumber) - 1;
        if (!isNumber || item.id != candidateID(index) || index < 0 || index >= candidates.size())
            continue; // names no entry that was sent
        const HistoryEntry& entry = candidates[index];
        // A page answered twice is shown once, where the model first placed it.
        if (answered.contains(entry.id()))
            continue;
        answered.insert(entry.id());
        results.append(SearchResult{entry.id(), entry, item.relevanceReason, item.matchSnippets, item.confidenceScore});
    }
    return results;
}

QList<SearchResult> AISearchService::fallbackResults(const QList<HistoryEntry>& matches) {
    QList<SearchResult> results;
    results.reserve(matches.size());
    for (const HistoryEntry& entry : matches)
        results.append(SearchResult{entry.id(), entry, QString(), {}, 0.0});
    return results;
}

QCoro::Task<void> AISearchService::search(QString query, QList<HistoryEntry> entries) {
    cancel();
    const quint64 generation = m_generation;
    const std::shared_ptr<HttpCancellation> running = std::make_shared<HttpCancellation>();
    m_running = running;
    QPointer<AISearchService> self(this);
    setSearching(true);
    setError(QString());

    // Sorting and matching a large history runs off the main thread. (The future is made outside
    // the co_await: g++ 12 mishandles a capturing lambda inside one.)
    QFuture<Picked> picking = QtConcurrent::run([query, entries] { return pick(query, entries); });
    const Picked picked = co_await picking;
    if (!self || generation != m_generation)
        co_return;
    setCandidateCount(int(picked.candidates.size()));

    std::optional<QList<SearchResult>> answered;
    SupabaseService& backend = m_backend ? *m_backend : SupabaseService::shared();
    const std::optional<QString> token = co_await backend.accessToken();
    if (!self || generation != m_generation)
        co_return;
    if (token && !token->isEmpty()) {
        ModelProxyRequest request;
        request.endpoint = apiBase();
        request.model = model;
        request.systemPrompt = searchSystemPrompt();
        request.userText = userText(query, picked.candidates);
        request.temperature = 0;
        request.extras.insert(QStringLiteral("op"), QStringLiteral("search"));
        request.timeout = ModelProxyRequest::kDefaultTimeout;
        request.cancellation = running;
        const ModelProxyOutcome outcome = co_await sendModelProxyRequest(std::move(request), backend);
        if (!self || generation != m_generation)
            co_return;
        // The answer is decoded as the model wrote it: a fenced or wrapped array is a failure.
        if (outcome.isSuccess()) {
            answered = decodeAnswer(outcome.rawContent, picked.candidates);
            if (!answered)
                logLine(QStringLiteral("[AISearchService] Search answer could not be decoded"));
        } else if (const std::optional<QString> line = outcome.failureLine(QStringLiteral("[AISearchService] Search request failed: "))) {
            logLine(*line);
        }
    }
    m_running.reset();

    if (answered) {
        setResults(*answered);
        setError(QString());
    } else {
        // Only pages that hold a word of the question: the newest pages sent when few match are
        // no answer to it.
        setError(failureMessage());
        setResults(fallbackResults(picked.matches));
    }
    setSearching(false);
}

void AISearchService::clear() {
    cancel();
    setResults({});
    setError(QString());
    setCandidateCount(0);
}

void AISearchService::cancel() {
    ++m_generation;
    if (const std::shared_ptr<HttpCancellation> running = std::exchange(m_running, nullptr))
        running->cancel();
    setSearching(false);
}

void AISearchService::setResults(const QList<SearchResult>& results) {
    // Results have no equality of their own; every publication is a change.
    if (results.isEmpty() && m_results.isEmpty())
        return;
    m_results = results;
    emit resultsChanged();
}

void AISearchService::setSearching(bool searching) {
    if (m_isSearching == searching)
        return;
    m_isSearching = searching;
    emit isSearchingChanged();
}

void AISearchService::setError(const QString& error) {
    if (m_error == error && m_error.isNull() == error.isNull())
        return;
    m_error = error;
    emit errorChanged();
}

void AISearchService::setCandidateCount(int count) {
    if (m_candidateCount == count)
        return;
    m_candidateCount = count;
    emit candidateCountChanged();
}

} // namespace cadrix
