#pragma once

#include "models/HistoryEntry.h"
#include "models/SearchResult.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace cadrix {

class HttpCancellation;
class SupabaseService;

// The natural-language search of the History tab: picks up to 200 candidate entries locally, asks
// the model which of them answer the question, and publishes the ranked results with the model's
// reasons. When the model cannot be asked or its answer cannot be used, it publishes the entries
// that hold a word of the question, newest first, with a short error. One instance per history
// window; main thread.
class AISearchService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<cadrix::SearchResult> results READ results NOTIFY resultsChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(int candidateCount READ candidateCount NOTIFY candidateCountChanged)

public:
    static inline const QString model = QStringLiteral("grok-4-1-fast-reasoning");
    static constexpr int maxCandidates = 200;
    // With at least this many keyword matches only matching entries are sent.
    static constexpr int minKeywordMatches = 20;

    // `backend` gives the access token and the base URL; the shared service when none is given.
    explicit AISearchService(QObject* parent = nullptr);
    explicit AISearchService(SupabaseService& backend, QObject* parent = nullptr);

    const QList<SearchResult>& results() const { return m_results; }
    bool isSearching() const { return m_isSearching; }
    // The message of the last failed search; a null string otherwise.
    QString error() const { return m_error; }
    int candidateCount() const { return m_candidateCount; }

    // The backend base URL followed by "/functions/v1/ai-proxy".
    QUrl apiBase() const;

    // Searches `entries` (the complete list the history service holds) for `query`, which is sent
    // as typed. Never fails: a failure publishes the keyword matches with an error. A new search
    // supersedes the running one, which ends quietly and whose model request is aborted.
    QCoro::Task<void> search(QString query, QList<HistoryEntry> entries);
    // Ends the running search as cancel() does, then empties results, error and count.
    void clear();
    // Ends the running search quietly: its model request is aborted and it publishes nothing, not
    // even an error.
    void cancel();

    // The entries sent to the model for `query`: the newest first, only the keyword matches when
    // there are at least 20, at most 200.
    static QList<HistoryEntry> candidates(const QString& query, const QList<HistoryEntry>& entries);
    // The entries that hold at least one word of `query` in their title, address or domain, newest
    // first, at most 200: what a failed search shows.
    static QList<HistoryEntry> keywordMatches(const QString& query, const QList<HistoryEntry>& entries);
    // The user message for the query and its candidates; each candidate is named by candidateID.
    static QString userText(const QString& query, const QList<HistoryEntry>& candidates);
    // The name of the candidate at `index` in the request: its place in the list, from "1".
    static QString candidateID(qsizetype index);
    // The model's answer turned into results: items naming no candidate are dropped, and so is an
    // item naming an entry already answered (so there are never more results than candidates); the
    // model's order is kept. nullopt when the text is not exactly a JSON array of well-formed items.
    static std::optional<QList<SearchResult>> decodeAnswer(const QString& content, const QList<HistoryEntry>& candidates);
    // The results of a failed search: the keyword matches without reasons.
    static QList<SearchResult> fallbackResults(const QList<HistoryEntry>& matches);

    static QString failureMessage();

signals:
    void resultsChanged();
    void isSearchingChanged();
    void errorChanged();
    void candidateCountChanged();

private:
    void setResults(const QList<SearchResult>& results);
    void setSearching(bool searching);
    void setError(const QString& error);
    void setCandidateCount(int count);

    SupabaseService* m_backend;
    QList<SearchResult> m_results;
    bool m_isSearching = false;
    QString m_error;
    int m_candidateCount = 0;
    quint64 m_generation = 0;
    // Aborts the model request of the running search.
    std::shared_ptr<HttpCancellation> m_running;
};

} // namespace cadrix
