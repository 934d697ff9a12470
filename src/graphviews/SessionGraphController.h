#pragma once

#include "graphviews/BrowsingSession.h"
#include "graphviews/RollingSessionStats.h"

#include <QCoroTask>
#include <QDate>
#include <QFuture>
#include <QObject>
#include <functional>
#include <optional>

namespace cadrix {

class Clock;

// The state of the Day View: the sessions built from the entries it is given, the month shown, the
// selected day and session, and the domain whose statistics panel is open. Sessions are built off
// the main thread whenever the number of entries changes; of builds started one after another only
// the newest may publish. Main thread.
class SessionGraphController : public QObject {
    Q_OBJECT
public:
    // What the Day View shows.
    enum class Content { loading, empty, calendar };

    // Runs buildSessions on a worker; tests give their own.
    using Builder = std::function<QFuture<QList<BrowsingSession>>(QList<HistoryEntry>)>;
    static Builder workerBuilder();

    explicit SessionGraphController(Clock& clock, Builder builder = workerBuilder(), QObject* parent = nullptr);

    // The entries of the view. The first call, and every later one whose number of entries differs
    // from the last, starts a session build; a change of content at the same count does not.
    void setEntries(const QList<HistoryEntry>& entries);
    const QList<HistoryEntry>& entries() const { return m_entries; }

    Content content() const;
    bool sessionsReady() const { return m_sessionsReady; }
    // Newest first, at most one per day.
    const QList<BrowsingSession>& sessions() const { return m_sessions; }
    // The first session on `day`, if any.
    std::optional<BrowsingSession> sessionOn(QDate day) const;
    RollingSessionStats rollingSessionStats() const { return RollingSessionStats::of(m_sessions); }

    // The first moment of the month shown.
    QDateTime displayedMonth() const { return m_displayedMonth; }
    QList<std::optional<QDate>> calendarDays() const;
    // Steps the month shown; a month that cannot be formed leaves it as it is.
    void changeMonth(int months);

    std::optional<QDate> selectedDay() const { return m_selectedDay; }
    // The session shown in the detail column, as it was when selected.
    const std::optional<BrowsingSession>& selectedSession() const { return m_selectedSession; }
    // Marks `day` as selected and shows `session` (none: the detail asks for a day).
    void selectDay(QDate day, const std::optional<BrowsingSession>& session);

    // The domain statistics panel: open while a domain is set.
    std::optional<QString> insightDomain() const { return m_insightDomain; }
    std::optional<QDate> insightDomainDay() const { return m_insightDomainDay; }
    void openDomainPanel(const QString& domain, std::optional<QDate> day);
    void closeDomainPanel();

signals:
    // sessionsReady, sessions or content changed.
    void sessionsChanged();
    void displayedMonthChanged();
    void selectionChanged();
    void domainPanelChanged();

private:
    QCoro::Task<void> buildSessionsFor(QList<HistoryEntry> snapshot);
    void applySessions(const QList<BrowsingSession>& sessions);

    Builder m_builder;
    QList<HistoryEntry> m_entries;
    std::optional<qsizetype> m_builtCount;
    quint64 m_newestBuild = 0;
    bool m_sessionsReady = false;
    QList<BrowsingSession> m_sessions;
    QDateTime m_displayedMonth;
    std::optional<QDate> m_selectedDay;
    std::optional<BrowsingSession> m_selectedSession;
    std::optional<QString> m_insightDomain;
    std::optional<QDate> m_insightDomainDay;
};

} // namespace cadrix
