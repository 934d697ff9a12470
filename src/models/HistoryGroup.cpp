/*
 * Turns a history group into its display text and back, and sorts visits into the five day groups.
 * group() builds a one-off Classifier, which works out every boundary in milliseconds up front, so
 * a long list can reuse one Classifier and compare plain numbers. Today and yesterday come from
 * the local calendar day of actualNow. The week and month windows roll back from reference.
 */
#include "models/HistoryGroup.h"

#include "models/RawValue.h"

namespace cadrix {

QString HistoryGroup::rawValue() const {
    switch (m_value) {
    case today: return QStringLiteral("Today");
    case yesterday: return QStringLiteral("Yesterday");
    case thisWeek: return QStringLiteral("This Week");
    case thisMonth: return QStringLiteral("This Month");
    case earlier: return QStringLiteral("Earlier");
    }
    // Reached only when m_value holds none of the five values, and gives an empty text.
    return {};
}

QList<HistoryGroup> HistoryGroup::allCases() { return {today, yesterday, thisWeek, thisMonth, earlier}; }

std::optional<HistoryGroup> HistoryGroup::fromRawValue(const QString& raw) {
    // The lookup runs over allCases(), so a text matches only if it is the raw value of one of the
    // five groups.
    return caseWithRawValue<HistoryGroup>(allCases(), raw);
}

HistoryGroup HistoryGroup::group(const QDateTime& visit, const QDateTime& reference, const QDateTime& actualNow) {
    return Classifier(reference, actualNow).group(visit);
}

HistoryGroup::Classifier::Classifier(const QDateTime& reference, const QDateTime& actualNow) {
    const QDate currentDay = actualNow.toLocalTime().date();
    // Day starts use local midnight of the current day, so a visit at 23:59 the night before falls
    // in yesterday, and one a minute later falls in today.
    m_todayStart = currentDay.startOfDay().toMSecsSinceEpoch();
    m_tomorrowStart = currentDay.addDays(1).startOfDay().toMSecsSinceEpoch();
    m_yesterdayStart = currentDay.addDays(-1).startOfDay().toMSecsSinceEpoch();
    const QDateTime localReference = reference.toLocalTime();
    // The window keeps reference's clock time and is not moved to midnight. For a reference of
    // noon, the week starts at noon seven days before. An invalid reference leaves the window
    // unset, and the test is skipped.
    if (const QDateTime weekStart = localReference.addDays(-7); weekStart.isValid())
        m_weekStart = weekStart.toMSecsSinceEpoch();
    if (const QDateTime monthStart = localReference.addMonths(-1); monthStart.isValid())
        m_monthStart = monthStart.toMSecsSinceEpoch();
}

HistoryGroup HistoryGroup::Classifier::group(qint64 visit, bool valid) const {
    if (!valid)
        return earlier;
    if (visit >= m_todayStart && visit < m_tomorrowStart)
        return today;
    if (visit >= m_yesterdayStart && visit < m_todayStart)
        return yesterday;
    // A visit at or after tomorrow's start fails the first two tests and is judged by the windows
    // alone.
    if (m_weekStart && visit >= *m_weekStart)
        return thisWeek;
    if (m_monthStart && visit >= *m_monthStart)
        return thisMonth;
    return earlier;
}

} // namespace cadrix
