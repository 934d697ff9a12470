#pragma once

#include "graphviews/SessionDetailController.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QStackedLayout;
class QVBoxLayout;

namespace cadrix {

class Label;
class RecommendationGraphService;

// The selected day's session under the Day View's calendar: the day, its counts and summary tag, its
// busiest domains (a click opens that domain's statistics for the day), and the day's own knowledge
// graph behind a placeholder that offers it ("Show me") once the seven-day graph was built today.
class SessionDetailView : public QWidget {
    Q_OBJECT
public:
    static constexpr int graphHeight = 560;

    // Makes the day's graph body for a session and the search text.
    using GraphBodyFactory = std::function<QWidget*(const BrowsingSession& session, const QString& searchQuery, QWidget* parent)>;
    static GraphBodyFactory knowledgeGraphBody();

    // `openDomain` opens the statistics panel for a domain and the session's day.
    SessionDetailView(RecommendationGraphService& graphService, std::function<void(QString, QDate)> openDomain,
                      QWidget* parent = nullptr);
    // With a controller of the caller's (tests).
    SessionDetailView(SessionDetailController* controller, std::function<void(QString, QDate)> openDomain,
                      QWidget* parent = nullptr);

    // Replaces the graph body the next "Show me" makes (tests).
    void setGraphBodyFactory(GraphBodyFactory factory) { m_makeGraphBody = std::move(factory); }

    void setSession(const BrowsingSession& session);
    // No session: the day graph, if open, is dropped with its work.
    void clearSession();
    void setSearchQuery(const QString& query);

    SessionDetailController& controller() const { return *m_controller; }
    // The graph body while it is shown.
    QWidget* graphBody() const { return m_graphBody; }

private:
    void build();
    void refreshSession();
    void refreshTag();
    void refreshStateLine();
    void refreshGraph();

    SessionDetailController* m_controller;
    std::function<void(QString, QDate)> m_openDomain;
    GraphBodyFactory m_makeGraphBody = knowledgeGraphBody();
    QString m_searchQuery;

    Label* m_date = nullptr;
    Label* m_tag = nullptr;
    Label* m_counts = nullptr;
    QHBoxLayout* m_domains = nullptr;
    QStackedLayout* m_graphArea = nullptr;
    QWidget* m_placeholder = nullptr;
    Label* m_pagesFrom = nullptr;
    QStackedLayout* m_stateLine = nullptr;
    QPointer<QWidget> m_graphBody;
};

} // namespace cadrix
