#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace cadrix {

// The month calendar of the Day View in the local calendar and time zone: weeks start on Sunday,
// and a month is always drawn as 42 slots (six rows of seven). Pure.
class SessionCalendar {
public:
    static constexpr int slotCount = 42;

    // The first moment of the month containing `date`; `date` itself when that cannot be formed.
    static QDateTime startOfMonth(const QDateTime& date);
    // `month` moved by `months` whole months, at the first moment of that month; nullopt when the
    // date cannot be formed.
    static std::optional<QDateTime> addMonths(const QDateTime& month, int months);

    // The month of `month` as slots: one empty slot per weekday before the first day (Sunday first),
    // every day of the month, then empty slots up to 42. Empty for an invalid date.
    static QList<std::optional<QDate>> calendarDays(const QDateTime& month);

    // "March 2026" in the current locale.
    static QString monthTitle(const QDateTime& month);
    // The weekday labels of the grid, always in English and starting on Sunday.
    static QStringList weekdaySymbols();
};

} // namespace cadrix
