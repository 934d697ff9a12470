/*
 * Keeps the Day View's state and turns history entries into sessions. setEntries stores the list
 * and, when its size differs from the last build, starts buildSessionsFor; that marks the sessions
 * not ready, runs the Builder, and after awaiting it hands the result to applySessions only if no
 * later build has started since. applySessions also picks a default selection when none is set.
 * Month stepping, day selection and the domain panel are plain setters, each announced by its own
 * signal.
 */
#include "graphviews/SessionGraphController.h"

#include "graphviews/SessionCalendar.h"
#include "platform/Clock.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

namespace cadrix {

// The entries are moved into the task's capture, so the worker owns its own list while
// buildSessions runs on the QtConcurrent pool.
SessionGraphController::Builder SessionGraphController::workerBuilder() {
    return [](QList<HistoryEntry> entries) {
        return QtConcurrent::run([entries = std::move(entries)] { return buildSessions(entries); });
    };
}

SessionGraphController::SessionGraphController(Clock& clock, Builder builder, QObject* parent)
    : QObject(parent), m_builder(std::move(builder)),
      m_displayedMonth(SessionCalendar::startOfMonth(clock.now().toLocalTime())) {}

void SessionGraphController::setEntries(const QList<HistoryEntry>& entries) {
    m_entries = entries;
    // m_builtCount starts empty, so the first call always builds, even with zero entries. After
    // that only the count matters: swapping 10 entries for 10 different ones starts no build.
    if (m_builtCount == entries.size())
        return;
    m_builtCount = entries.size();
    buildSessionsFor(m_entries);
}

QCoro::Task<void> SessionGraphController::buildSessionsFor(QList<HistoryEntry> snapshot) {
    // Each build takes the next number; only the build whose number still equals m_newestBuild
    // when it returns may publish.
    const quint64 build = ++m_newestBuild;
    // content() reports loading until this build lands; the signal fires only on the
    // ready-to-not-ready edge, so overlapping builds emit it once.
    if (m_sessionsReady) {
        m_sessionsReady = false;
        emit sessionsChanged();
    }
    // The coroutine resumes after the await and may outlive the controller, so it checks this
    // guard instead of touching members directly.
    QPointer<SessionGraphController> self(this);
    const QFuture<QList<BrowsingSession>> pending = m_builder(std::move(snapshot));
    // Only completion is awaited here; cancellation and a missing result are read from `pending`
    // afterwards.
    const QFuture<void> done(pending);
    co_await done;
    // A build started later owns the view: an older list of entries never overwrites a newer one.
    if (!self || build != self->m_newestBuild || pending.isCanceled() || pending.resultCount() == 0)
        co_return;
    self->applySessions(pending.result());
}

void SessionGraphController::applySessions(const QList<BrowsingSession>& sessions) {
    m_sessions = sessions;
    m_sessionsReady = true;
    emit sessionsChanged();
    // A default is chosen only when nothing is selected: the first session, which is the newest.
    // With no sessions the day is cleared too, and selectionChanged still fires.
    if (!m_selectedSession) {
        if (m_sessions.isEmpty()) {
            m_selectedDay.reset();
        } else {
            m_selectedSession = m_sessions.first();
            m_selectedDay = m_sessions.first().date.toLocalTime().date();
        }
        emit selectionChanged();
    }
}

SessionGraphController::Content SessionGraphController::content() const {
    if (!m_sessionsReady)
        return Content::loading;
    return m_sessions.isEmpty() ? Content::empty : Content::calendar;
}

// Days are compared in local time, and the first match wins.
std::optional<BrowsingSession> SessionGraphController::sessionOn(QDate day) const {
    for (const BrowsingSession& session : m_sessions)
        if (session.date.toLocalTime().date() == day)
            return session;
    return std::nullopt;
}

QList<std::optional<QDate>> SessionGraphController::calendarDays() const {
    return SessionCalendar::calendarDays(m_displayedMonth);
}

void SessionGraphController::changeMonth(int months) {
    const std::optional<QDateTime> month = SessionCalendar::addMonths(m_displayedMonth, months);
    // A month that cannot be formed, or a step that lands on the same month, changes nothing and
    // emits no signal.
    if (!month || *month == m_displayedMonth)
        return;
    m_displayedMonth = *month;
    emit displayedMonthChanged();
}

void SessionGraphController::selectDay(QDate day, const std::optional<BrowsingSession>& session) {
    m_selectedDay = day;
    m_selectedSession = session;
    emit selectionChanged();
}

void SessionGraphController::openDomainPanel(const QString& domain, std::optional<QDate> day) {
    m_insightDomain = domain;
    m_insightDomainDay = day;
    emit domainPanelChanged();
}

void SessionGraphController::closeDomainPanel() {
    // Closing an already closed panel emits nothing.
    if (!m_insightDomain && !m_insightDomainDay)
        return;
    m_insightDomain.reset();
    m_insightDomainDay.reset();
    emit domainPanelChanged();
}

} // namespace cadrix
