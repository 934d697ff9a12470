/*
 * Gives Safari's History.db its location, its time base and its visit query. Safari stores visit
 * times as seconds since 2001, so visitTime adds the 1970-to-2001 offset when reading, and
 * windowCutoff subtracts it when writing the 180-day cutoff into the SQL. statementAfter joins
 * visits to their items and hands rows, sorted by URL and time, to the shared readVisitEntries,
 * which groups them per URL and local day.
 */
#include "history/SafariHistoryReader.h"

#include "history/HistoryReading.h"
#include "platform/BrowserDataLocations.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace cadrix {

using namespace HistoryReading;

namespace {
// Safari counts seconds since 2001-01-01 UTC.
constexpr double secondsFrom1970To2001 = 978307200.0;

double visitTime(sqlite3_stmt* statement, int column) {
    // For example, a stored 0.0 becomes 978307200.0 seconds since 1970.
    return sqlite3_column_double(statement, column) + secondsFrom1970To2001;
}
} // namespace

std::optional<QString> SafariHistoryReader::historyFileURL(const QString& homeFolder) const {
    if (homeFolder.isEmpty())
        return std::nullopt;
    const QString path = joinPath(homeFolder, BrowserDataLocations::safariHistoryFile());
    // Unlike searchedLocations, this gives the path only when the file is visible.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

QStringList SafariHistoryReader::searchedLocations(const QString& homeFolder) const {
    return {joinPath(homeFolder, BrowserDataLocations::safariHistoryFile())};
}

QByteArray SafariHistoryReader::windowCutoff(const QDateTime& now) const {
    // For example, at now = 1000000000 s the cutoff is 1000000000 − 15552000 − 978307200 = 6140800
    // Safari seconds, which shortestDecimal writes as "6140800.0".
    const double cutoff = double(now.toMSecsSinceEpoch()) / 1000.0 - windowSeconds - secondsFrom1970To2001;
    return HistoryEntry::shortestDecimal(cutoff).toLatin1();
}

// A default-constructed reader is enough here, because windowCutoff reads no member state.
QByteArray SafariHistoryReader::statement(const QDateTime& now) { return statementAfter(SafariHistoryReader().windowCutoff(now)); }

BrowserHistoryReader::VisitTables SafariHistoryReader::visitTables() const {
    // The lambdas convert between seconds since 1970 and Safari's time base, using the same 2001
    // offset as visitTime.
    return {"history_visits", "history_item", "visit_time", "history_items", "url", nullptr, nullptr, false, true,
            visitTime, [](qint64 seconds) { return QByteArray::number(seconds - qint64(secondsFrom1970To2001)); },
            [](double seconds) { return seconds - secondsFrom1970To2001; }, "v.title", nullptr};
}

QByteArray SafariHistoryReader::statementAfter(const QByteArray& cutoff) {
    // The cutoff is pasted in as text rather than bound, so it must be a decimal number like the
    // ones windowCutoff makes. Rows come ordered by URL and then by time, as the grouping needs.
    return QByteArray("    SELECT i.url,\n"
                      "           COALESCE(v.title, '') AS title,\n"
                      "           v.visit_time\n"
                      "    FROM history_items i\n"
                      "    INNER JOIN history_visits v ON v.history_item = i.id\n"
                      "    WHERE v.visit_time > ") +
           cutoff +
           QByteArray("\n"
                      "    ORDER BY i.url, v.visit_time ASC;");
}

HistoryReadResult SafariHistoryReader::readEntriesAfter(sqlite3* db, const QByteArray& cutoff) const {
    // "safari" names the family in the shared reader's log lines.
    return readVisitEntries(db, statementAfter(cutoff), "safari", visitTime);
}

} // namespace cadrix
