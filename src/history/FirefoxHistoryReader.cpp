/*
 * Finds Firefox's places.sqlite under the host layout's profile roots and builds the visit query,
 * whose cut-off is in microseconds since 1970. windowCutoff turns now minus windowSeconds into
 * that base. statement and readEntriesAfter both go through statementAfter, which splices the
 * cut-off into the SQL text. visitTables describes the same tables and conversions to the shared
 * reader.
 */
#include "history/FirefoxHistoryReader.h"

#include "history/HistoryReading.h"
#include "platform/BrowserDataLocations.h"

#include <QDir>
#include <sqlite3.h>

namespace cadrix {

using namespace HistoryReading;

namespace {
// Firefox counts microseconds since 1970.
double visitTime(sqlite3_stmt* statement, int column) {
    // Example: a column value of 2500000 reads as 2.5 seconds.
    return double(sqlite3_column_int64(statement, column)) / 1000000.0;
}
} // namespace

std::optional<QString> FirefoxHistoryReader::historyFileURL(const QString& homeFolder) const {
    // Without this check, joinPath would make paths that start at the file-system root.
    if (homeFolder.isEmpty())
        return std::nullopt;
    QStringList candidates;
    for (const QString& root : BrowserDataLocations::firefoxProfileRoots(m_layout)) {
        const QDir profiles(joinPath(homeFolder, root));
        for (const QString& entry : profiles.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name))
            candidates << profiles.filePath(entry + QStringLiteral("/places.sqlite"));
    }
    // Profile folders without a places.sqlite fail the stat and drop out.
    return newestFile(candidates);
}

QStringList FirefoxHistoryReader::searchedLocations(const QString& homeFolder) const {
    QStringList locations;
    for (const QString& root : BrowserDataLocations::firefoxProfileRoots(m_layout))
        locations << joinPath(homeFolder, root + QStringLiteral("/*/places.sqlite"));
    return locations;
}

QByteArray FirefoxHistoryReader::windowCutoff(const QDateTime& now) const {
    const double nowSeconds = double(now.toMSecsSinceEpoch()) / 1000.0;
    // Example: now at 1000.5 s with a windowSeconds of 100 gives the text "900500000".
    return QByteArray::number(qint64((nowSeconds - windowSeconds) * 1000000.0));
}

// A static method has no reader of its own, so a default-constructed one supplies the cut-off.
QByteArray FirefoxHistoryReader::statement(const QDateTime& now) { return statementAfter(FirefoxHistoryReader().windowCutoff(now)); }

BrowserHistoryReader::VisitTables FirefoxHistoryReader::visitTables() const {
    // The two conversions turn whole and fractional seconds into the column's microseconds: 3
    // seconds becomes 3000000.
    return {"moz_historyvisits", "place_id", "visit_date", "moz_places", "url", "title", "hidden", false, true,
            visitTime, [](qint64 seconds) { return QByteArray::number(seconds * 1000000); },
            [](double seconds) { return seconds * 1000000.0; }, "NULL", nullptr};
}

// The cut-off is spliced in as raw SQL, so it has to be a plain number like the one windowCutoff
// makes. Rows come grouped by URL and ordered by time within each URL.
QByteArray FirefoxHistoryReader::statementAfter(const QByteArray& cutoff) {
    return QByteArray("    SELECT p.url,\n"
                      "           COALESCE(p.title, '') AS title,\n"
                      "           v.visit_date\n"
                      "    FROM moz_places p\n"
                      "    INNER JOIN moz_historyvisits v ON v.place_id = p.id\n"
                      "    WHERE p.hidden = 0\n"
                      "      AND v.visit_date > ") +
           cutoff +
           QByteArray("\n"
                      "    ORDER BY p.url, v.visit_date ASC;");
}

HistoryReadResult FirefoxHistoryReader::readEntriesAfter(sqlite3* db, const QByteArray& cutoff) const {
    // visitTime reads the third column, visit_date, as seconds.
    return readVisitEntries(db, statementAfter(cutoff), "firefox", visitTime);
}

} // namespace cadrix
