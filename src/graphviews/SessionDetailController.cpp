/*
 * Holds the state of the session detail and tells the view what changed through signals.
 * setSession and clearSession both go through leaveSession, which clears the tag and the open
 * graph and advances m_generation. A summary request carries the generation it started with, and
 * its answer is dropped once the counter has moved. Day-graph readiness is read from the BuildGate
 * when a session starts and raised by buildingChanged when a build ends. The first constructor
 * wires the gate to RecommendationGraphService and the summarizer to AISessionService; the second
 * takes both as plain functions.
 */
#include "graphviews/SessionDetailController.h"

#include "graph/RecommendationGraphService.h"
#include "platform/PageAddress.h"

#include <QLocale>
#include <QPointer>
#include <QSet>
#include <algorithm>

namespace cadrix {

SessionDetailController::SessionDetailController(RecommendationGraphService& graphService, QObject* parent)
    : SessionDetailController(
          BuildGate{[service = QPointer(&graphService)] { return service && service->isBuilding(); },
                    [service = QPointer(&graphService)] { return service && service->hasBuiltToday(); }},
          [](QStringList domains, QStringList pages) {
              return AISessionService::shared().summarizeSession(std::move(domains), std::move(pages));
          },
          parent) {
    // The service records the build date just after it clears its flag; the watch runs after both.
    connect(&graphService, &RecommendationGraphService::isBuildingChanged, this,
            &SessionDetailController::buildingChanged, Qt::QueuedConnection);
    connect(&graphService, &RecommendationGraphService::changed, this, &SessionDetailController::stateLineChanged);
}

SessionDetailController::SessionDetailController(BuildGate gate, Summarizer summarizer, QObject* parent)
    : QObject(parent), m_gate(std::move(gate)), m_summarizer(std::move(summarizer)) {}

void SessionDetailController::setSession(const BrowsingSession& session) {
    // The same id replaces the stored copy but keeps the tag, the open graph and any pending
    // summary.
    const bool sameSession = m_session && m_session->id == session.id;
    m_session = session;
    if (sameSession)
        return;
    const quint64 generation = leaveSession();
    // Readiness is decided afresh for each new session; while that session stays shown, only
    // buildingChanged can raise it.
    m_dayGraphReady = m_gate.hasBuiltToday() && !m_gate.isBuilding();
    emit sessionChanged();
    emit stateLineChanged();
    requestSummary(session, generation);
}

void SessionDetailController::clearSession() {
    if (!m_session)
        return;
    m_session.reset();
    leaveSession();
    emit sessionChanged();
}

quint64 SessionDetailController::leaveSession() {
    if (m_aiTag) {
        m_aiTag.reset();
        emit aiTagChanged();
    }
    if (m_graphActive) {
        m_graphActive = false;
        emit graphActiveChanged();
    }
    // The counter advances even when no session was shown, so every summary started before this
    // point becomes stale.
    return ++m_generation;
}

QCoro::Task<void> SessionDetailController::requestSummary(BrowsingSession session, quint64 generation) {
    if (!m_summarizer)
        co_return;
    // The coroutine may resume after the controller is gone, so members are reached only through
    // the guarded pointer.
    QPointer<SessionDetailController> self(this);
    const SessionSummary summary = co_await m_summarizer(topDomains(session), summaryPages(session));
    // The user may have moved on to another day: its detail never shows this session's tag.
    if (!self || generation != self->m_generation)
        co_return;
    self->m_aiTag = summary.tag;
    emit self->aiTagChanged();
}

SessionDetailController::StateLine SessionDetailController::stateLine() const {
    // Once ready, the line stays ready even if a new build starts.
    if (m_dayGraphReady)
        return StateLine::ready;
    return m_gate.isBuilding() ? StateLine::building : StateLine::waiting;
}

void SessionDetailController::showMe() {
    if (m_graphActive || !m_session)
        return;
    m_graphActive = true;
    emit graphActiveChanged();
}

void SessionDetailController::buildingChanged() {
    // A build that ends without today's date leaves readiness as it was and only refreshes the
    // line.
    if (!m_gate.isBuilding() && m_gate.hasBuiltToday())
        setDayGraphReady(true);
    emit stateLineChanged();
}

void SessionDetailController::setDayGraphReady(bool ready) {
    if (m_dayGraphReady == ready)
        return;
    m_dayGraphReady = ready;
    emit stateLineChanged();
}

QString SessionDetailController::countsLine(const BrowsingSession& session) {
    QSet<QString> domains;
    for (const HistoryEntry& entry : session.entries)
        domains.insert(entry.domain());
    return tr("%1 pages · %2 domains · %3 visits")
        .arg(session.entries.size())
        .arg(domains.size())
        .arg(session.visitTotal());
}

QString SessionDetailController::pagesFromLine(const BrowsingSession& session) {
    return tr("%1 pages from %2").arg(session.entries.size()).arg(dateLabel(session));
}

QString SessionDetailController::dateLabel(const BrowsingSession& session) {
    return QLocale().toString(session.date.toLocalTime().date(), QStringLiteral("ddd, MMM d"));
}

QStringList SessionDetailController::topDomains(const BrowsingSession& session, int limit) {
    QList<std::pair<QString, qint64>> sums;
    QHash<QString, qsizetype> index;
    for (const HistoryEntry& entry : session.entries) {
        auto it = index.constFind(entry.domain());
        if (it == index.constEnd()) {
            index.insert(entry.domain(), sums.size());
            sums.append({entry.domain(), entry.visitCount()});
        } else {
            sums[*it].second += entry.visitCount();
        }
    }
    // stable_sort keeps first-seen order among equal sums. Sums a.com 2, b.com 3, c.com 2 give
    // b.com, a.com, c.com.
    std::stable_sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList domains;
    for (qsizetype i = 0; i < sums.size() && i < limit; ++i)
        domains.append(sums[i].first);
    return domains;
}

QStringList SessionDetailController::summaryPages(const BrowsingSession& session) {
    QStringList pages;
    pages.reserve(session.entries.size());
    for (const HistoryEntry& entry : session.entries)
        pages.append(entry.title().isEmpty() ? entry.domain() : PageAddress::titleWithoutQuery(entry.title(), entry.url()));
    return pages;
}

} // namespace cadrix
