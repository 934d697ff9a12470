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
    return {};
}

QList<HistoryGroup> HistoryGroup::allCases() { return {today, yesterday, thisWeek, thisMonth, earlier}; }

std::optional<HistoryGroup> HistoryGroup::fromRawValue(const QString& raw) {
    return caseWithRawValue<HistoryGroup>(allCases(), raw);
}

HistoryGroup HistoryGroup::group(const QDateTime& visit, const QDateTime& reference, const QDateTime& actualNow) {
    const QDate visitDay = visit.toLocalTime().date();
    const QDate currentDay = actualNow.toLocalTime().date();
    if (visitDay == currentDay)
        return today;
    if (visitDay == currentDay.addDays(-1))
        return yesterday;
    const QDateTime localReference = reference.toLocalTime();
    const QDateTime weekStart = localReference.addDays(-7);
    if (weekStart.isValid() && visit >= weekStart)
        return thisWeek;
    const QDateTime monthStart = localReference.addMonths(-1);
    if (!monthStart.isValid())
        return earlier;
    if (visit >= monthStart)
        return thisMonth;
    return earlier;
}

} // namespace cadrix
