#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace cadrix {

// What one browsing session was about.
struct SessionSummary {
    QString summary; // one sentence
    QString tag;     // one or two words ("Coding", "Shopping", ...)

    friend bool operator==(const SessionSummary&, const SessionSummary&) = default;
};

// Gives a browsing session of the Day View a one-sentence summary and a short tag: asks the model
// once and, whenever that fails in any way, answers from a local keyword table. Keeps nothing
// between calls. Main thread; calls may overlap while their requests wait.
class AISessionService {
public:
    static inline const QString model = QStringLiteral("grok-4-1-fast-reasoning");

    static AISessionService& shared();

    // The backend base URL followed by "/functions/v1/ai-proxy".
    static QUrl apiBase();

    // Never fails: a failed or malformed answer gives the keyword table's summary of all domains.
    QCoro::Task<SessionSummary> summarizeSession(QStringList domains, QStringList pages);

    // The user text: the first 10 domains and the first 15 pages.
    static QString sessionText(const QStringList& domains, const QStringList& pages);
    // The summary from the first category (in table order) that any domain matches.
    static SessionSummary fallbackSessionSummary(const QStringList& domains);
};

} // namespace cadrix
