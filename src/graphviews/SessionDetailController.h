#pragma once

#include "graph/AISessionService.h"
#include "graphviews/BrowsingSession.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <optional>

namespace cadrix {

class RecommendationGraphService;

// The state of the session detail: which session it shows, whether that day's graph may be offered
// ("Show me" once the seven-day graph was built today and no build runs), whether the user opened
// it, and the tag of the session's summary. Main thread.
class SessionDetailController : public QObject {
    Q_OBJECT
public:
    // The line under the placeholder's title.
    enum class StateLine { waiting, building, ready };

    // What the detail reads of the seven-day graph build.
    struct BuildGate {
        std::function<bool()> isBuilding;
        std::function<bool()> hasBuiltToday;
    };
    // Asks for a session's summary and tag from its top domains and its pages.
    using Summarizer = std::function<QCoro::Task<SessionSummary>(QStringList domains, QStringList pages)>;

    static constexpr int summaryDomainLimit = 3;

    // The shared graph service and summary service; the build watch follows the graph service.
    SessionDetailController(RecommendationGraphService& graphService, QObject* parent = nullptr);
    // Call buildingChanged() whenever the gate's isBuilding changes.
    SessionDetailController(BuildGate gate, Summarizer summarizer, QObject* parent = nullptr);

    // Shows `session`. A session of another id starts afresh: no tag, the placeholder, the state
    // line decided anew, and a summary request whose answer counts only while that session is shown.
    void setSession(const BrowsingSession& session);
    const std::optional<BrowsingSession>& session() const { return m_session; }
    // Shows no session: the day graph is closed and a summary still on its way is dropped, so the
    // next session shown, the last one included, starts afresh.
    void clearSession();

    std::optional<QString> aiTag() const { return m_aiTag; }
    bool graphActive() const { return m_graphActive; }
    bool dayGraphReady() const { return m_dayGraphReady; }
    StateLine stateLine() const;

    // "Show me": the placeholder gives way to the day's graph.
    void showMe();
    // The build watch: a build that ended today offers the day graph.
    void buildingChanged();

    // "2 pages · 1 domains · 2 visits".
    static QString countsLine(const BrowsingSession& session);
    // "2 pages from Mon, Jan 5".
    static QString pagesFromLine(const BrowsingSession& session);
    // "Mon, Jan 5" in the user's locale.
    static QString dateLabel(const BrowsingSession& session);
    // The domains by their summed visit counts, busiest first, at most `limit`.
    static QStringList topDomains(const BrowsingSession& session, int limit = summaryDomainLimit);
    // One line per entry: its title, or its domain when the title is empty.
    static QStringList summaryPages(const BrowsingSession& session);

signals:
    void sessionChanged();
    void aiTagChanged();
    void graphActiveChanged();
    // The state line may read differently (dayGraphReady or the build state changed).
    void stateLineChanged();

private:
    QCoro::Task<void> requestSummary(BrowsingSession session, quint64 generation);
    void setDayGraphReady(bool ready);
    // Drops what belonged to the session shown (its tag, its open graph, a summary on its way);
    // returns the new generation.
    quint64 leaveSession();

    BuildGate m_gate;
    Summarizer m_summarizer;
    std::optional<BrowsingSession> m_session;
    quint64 m_generation = 0;
    std::optional<QString> m_aiTag;
    bool m_graphActive = false;
    bool m_dayGraphReady = false;
};

} // namespace cadrix
