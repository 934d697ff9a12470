#pragma once

#include "history/HistoryReadResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cmath>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// What the three history readers share: time conversion, the domain and id rules, the newest-file
// search, statement handling with its log lines, and the visit grouping of the readers that read
// single visits (Safari and Firefox).
namespace cadrix::HistoryReading {

// The 180-day window, in seconds.
inline constexpr double windowSeconds = 15552000.0;

// Seconds since 1970; negative values and values that are not numbers become 0 (1970-01-01).
inline double clampedSeconds(double seconds) { return std::isnan(seconds) || seconds < 0.0 ? 0.0 : seconds; }
// The last second of the year 9999: a later visit time is damage, not a date.
inline constexpr double latestSeconds = 253402300799.0;
// Whether a visit time (seconds since 1970) is a date at all: not infinite and not beyond the
// year 9999. Visits with other times are skipped and counted (see reportSkippedVisits).
inline bool isUsableTime(double seconds) { return !std::isinf(seconds) && seconds <= latestSeconds; }
// One line per load when visits were skipped for their time.
void reportSkippedVisits(const char* family, qint64 count);
// Milliseconds since 1970 of a time in seconds, rounded down.
inline qint64 msecsFromSeconds(double seconds) { return qint64(std::floor(seconds * 1000.0)); }

// The URL's host with every "www." removed; the whole text when it does not parse or has no host.
QString domainOf(const QString& url);

// The first topic id of a Chromium category list ("id:weight,id:weight"), or none.
std::optional<QString> firstFreebaseMID(const QString& categories);
// The same from the UTF-8 column text, as an interned number (HistoryPage::intern).
std::optional<quint32> firstFreebaseMID(QByteArrayView categories);

// The UTF-8 text of a column (empty for NULL).
QByteArrayView columnBytes(sqlite3_stmt* statement, int column);

// The "_" + local-day-start text of entry ids (see HistoryEntry::makeId), remembering the last
// day so that runs of visits on one day cost one calendar lookup.
class LocalDayKeys {
public:
    const QString& idSuffix(qint64 msecs) {
        if (msecs < m_start || msecs >= m_end)
            moveTo(msecs);
        return m_suffix;
    }
    // The same text as an interned number (HistoryPage::intern).
    quint32 idTail(qint64 msecs) {
        if (msecs < m_start || msecs >= m_end)
            moveTo(msecs);
        return m_tail;
    }
    // Start of the day of the last idSuffix call, in milliseconds since 1970.
    qint64 dayStart() const { return m_start; }

private:
    void moveTo(qint64 msecs);
    qint64 m_start = 1;
    qint64 m_end = 0;
    QString m_suffix;
    quint32 m_tail = 0;
};

// The shared texts of a page, the title falling back to the domain when empty.
HistoryPage makePage(QByteArrayView url, QByteArrayView title, const QString& domain,
                     std::optional<quint32> freebaseMID = std::nullopt);
// Whether `page` is what makePage would make with `title` and `freebaseMID` (same URL and domain
// assumed).
bool hasTitle(const HistoryPage& page, QByteArrayView title, std::optional<quint32> freebaseMID = std::nullopt);

// `relative` under `folder`.
QString joinPath(const QString& folder, const QString& relative);

// The candidate file with the latest modification time; ties go to the earlier candidate.
// Candidates whose attributes cannot be read are passed over.
std::optional<QString> newestFile(const QStringList& candidates);

// Prepares `sql`. On failure prints "[history] <family> prepare failed: <message>" and gives null.
sqlite3_stmt* prepareStatement(sqlite3* db, const QByteArray& sql, const char* family);
// Judges the last step result of a statement (which it finalizes): the end of the rows is a clean
// end; an error prints "[history] <family> step failed: <message>" and is false.
bool finishStatement(sqlite3_stmt* statement, int lastStep, sqlite3* db, const char* family);

// Converts the time column of a visit row to seconds since 1970.
using TimeColumn = double (*)(sqlite3_stmt* statement, int column);

// Reads visit rows (url, title, time) of `sql`, derives each visit's dwell from the gap to the
// next visit of any page (0 to 600 seconds, 0 for the last), and groups them by URL and local day
// into entries, latest first.
HistoryReadResult readVisitEntries(sqlite3* db, const QByteArray& sql, const char* family, TimeColumn time);

} // namespace cadrix::HistoryReading
