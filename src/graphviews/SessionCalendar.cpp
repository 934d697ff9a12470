/*
 * Builds the Day View's month grid and its month navigation in local time. Dates are turned into
 * local calendar days, month starts come from LocalDays::startOf, and calendarDays pads a month
 * into a fixed-length grid of optional dates.
 */
#include "graphviews/SessionCalendar.h"

#include "graphviews/LocalDays.h"

#include <QLocale>

namespace cadrix {

QDateTime SessionCalendar::startOfMonth(const QDateTime& date) {
    const QDate day = date.toLocalTime().date();
    const QDateTime start = LocalDays::startOf(QDate(day.year(), day.month(), 1));
    // When the local start of the month cannot be formed, the given date itself is returned.
    return start.isValid() ? start : date;
}

std::optional<QDateTime> SessionCalendar::addMonths(const QDateTime& month, int months) {
    const QDate day = month.toLocalTime().date();
    const QDate first = QDate(day.year(), day.month(), 1).addMonths(months);
    const QDateTime start = LocalDays::startOf(first);
    return start.isValid() ? std::optional(start) : std::nullopt;
}

QList<std::optional<QDate>> SessionCalendar::calendarDays(const QDateTime& month) {
    if (!month.isValid())
        return {};
    const QDate day = month.toLocalTime().date();
    const QDate first(day.year(), day.month(), 1);
    if (!first.isValid())
        return {};
    // Qt numbers weekdays from Monday (1) to Sunday (7); the grid starts on Sunday.
    const int leading = first.dayOfWeek() % 7;
    QList<std::optional<QDate>> grid(leading, std::nullopt);
    grid.reserve(slotCount);
    for (int d = 0; d < first.daysInMonth(); ++d)
        grid.append(first.addDays(d));
    // Six rows always hold the month: at most 6 leading slots plus 31 days is 37, below 42.
    while (grid.size() < slotCount)
        grid.append(std::nullopt);
    return grid;
}

QString SessionCalendar::monthTitle(const QDateTime& month) {
    return QLocale().toString(month.toLocalTime().date(), QStringLiteral("MMMM yyyy"));
}

QStringList SessionCalendar::weekdaySymbols() {
    return {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
            QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat")};
}

} // namespace cadrix
