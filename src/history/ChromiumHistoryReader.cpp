/*
 * Reads the history of a Chromium-family browser. It picks the newest "History" file among the
 * browser's data folders and eleven profile names, then runs one SQL statement built from a fixed
 * head, a cutoff literal and a fixed tail. Each result row, one per URL per UTC day, becomes a
 * HistoryEntry. Times move between Chromium's microseconds since 1601 and Unix seconds through one
 * shared constant, used by the cutoff, the statement's day grouping and the visit-table
 * converters.
 */
#include "history/ChromiumHistoryReader.h"

#include "history/HistoryReading.h"
#include "platform/BrowserDataLocations.h"

#include <QHash>
#include <sqlite3.h>

namespace cadrix {

using namespace HistoryReading;

namespace {
// Chromium counts microseconds since 1601-01-01 UTC.
constexpr double secondsFrom1601To1970 = 11644473600.0;

// The head ends inside the WHERE clause so that statementAfter can append the cutoff literal
// directly. readEntriesAfter reads the result columns by position, 0 url through 5 freebase_cats,
// so their order here must stay as it is.
const char statementHead[] = "    SELECT u.url, u.title,\n"
                             "           COUNT(v.id)             AS day_count,\n"
                             "           SUM(v.visit_duration)   AS total_duration_us,\n"
                             "           MAX(v.visit_time)       AS last_visit_time,\n"
                             "           MAX(CASE WHEN ca.categories IS NOT NULL AND ca.categories != ''\n"
                             "                    THEN ca.categories ELSE NULL END) AS freebase_cats\n"
                             "    FROM urls u\n"
                             "    INNER JOIN visits v ON v.url = u.id\n"
                             "    LEFT JOIN content_annotations ca ON ca.visit_id = v.id\n"
                             "    WHERE u.hidden = 0\n"
                             "      AND v.visit_time > ";
// Grouping divides microseconds down to whole seconds, shifts them to 1970 and divides by 86400.
// For example, a visit_time of 13,000,000,000,000,000 gives 1,355,526,400 seconds, which falls on
// UTC day 15688.
const char statementTail[] = "\n"
                             "    GROUP BY u.url,\n"
                             "             CAST((v.visit_time / 1000000 - 11644473600) / 86400 AS INTEGER)\n"
                             "    ORDER BY last_visit_time DESC;";

} // namespace

// The result has eleven names in search order: "Default", "Profile 1", and so on up to "Profile
// 10".
QStringList ChromiumHistoryReader::profileNames() {
    QStringList names{QStringLiteral("Default")};
    for (int i = 1; i <= 10; ++i)
        names << QStringLiteral("Profile %1").arg(i);
    return names;
}

std::optional<QString> ChromiumHistoryReader::historyFileURL(const QString& homeFolder) const {
    // An empty home folder yields none rather than paths resolved against the working folder.
    if (homeFolder.isEmpty())
        return std::nullopt;
    QStringList candidates;
    const QStringList profiles = profileNames();
    // The data folder is the outer loop, so every profile of the first folder comes before any
    // profile of the next.
    for (const QString& folder : BrowserDataLocations::chromiumDataFolders(m_browser.rawValue(), m_layout))
        for (const QString& profile : profiles)
            candidates << joinPath(homeFolder, folder + QLatin1Char('/') + profile + QStringLiteral("/History"));
    return newestFile(candidates);
}

QStringList ChromiumHistoryReader::searchedLocations(const QString& homeFolder) const {
    QStringList locations;
    for (const QString& folder : BrowserDataLocations::chromiumDataFolders(m_browser.rawValue(), m_layout))
        locations << joinPath(homeFolder, folder + QStringLiteral("/{Default,Profile 1-10}/History"));
    return locations;
}

// The window is subtracted in Unix seconds, and the result is then moved to Chromium microseconds
// and truncated. For example, with now at 1,700,000,000 s and a window of 15,552,000 s, the cutoff
// is 13,328,921,600,000,000.
QByteArray ChromiumHistoryReader::windowCutoff(const QDateTime& now) const {
    const double nowSeconds = double(now.toMSecsSinceEpoch()) / 1000.0;
    return QByteArray::number(qint64((nowSeconds + secondsFrom1601To1970 - windowSeconds) * 1000000.0));
}

QByteArray ChromiumHistoryReader::statement(const QDateTime& now) {
    // The cutoff depends only on `now` and the window, so a Chrome reader stands in for every
    // browser and layout.
    return statementAfter(ChromiumHistoryReader(BrowserKind::chrome).windowCutoff(now));
}

QByteArray ChromiumHistoryReader::statementAfter(const QByteArray& cutoff) {
    return QByteArray(statementHead) + cutoff + QByteArray(statementTail);
}

BrowserHistoryReader::VisitTables ChromiumHistoryReader::visitTables() const {
    // The three converters turn a column into Unix seconds, whole Unix seconds into a microsecond
    // cutoff literal, and fractional seconds back into microseconds.
    return {"visits", "url", "visit_time", "urls", "url", "title", "hidden", true, false,
            [](sqlite3_stmt* statement, int column) {
                return double(sqlite3_column_int64(statement, column)) / 1000000.0 - secondsFrom1601To1970;
            },
            [](qint64 seconds) { return QByteArray::number((seconds + qint64(secondsFrom1601To1970)) * 1000000); },
            [](double seconds) { return (seconds + secondsFrom1601To1970) * 1000000.0; }, "v.visit_duration",
            "content_annotations"};
}

HistoryReadResult ChromiumHistoryReader::readEntriesAfter(sqlite3* db, const QByteArray& cutoff) const {
    sqlite3_stmt* query = prepareStatement(db, statementAfter(cutoff), "chromium");
    if (!query)
        return HistoryReadResult::failure(BrowserHistoryError::queryFailed());

    HistoryReadResult result;
    // One URL comes back once per day visited, with the same title: its page texts are made once
    // and shared by its entries (made again when a day brings another title or topic id).
    // Keyed by the page's own copy of the URL (no second copy that would leave holes in memory
    // when freed); a page replaced for another title stays alive in the entries made with it.
    QHash<QByteArray, HistoryPage> pages;
    LocalDayKeys days;
    qint64 skipped = 0;
    int step;
    while ((step = sqlite3_step(query)) == SQLITE_ROW) {
        // A row without a URL is dropped, and its visits are not added to the skipped count.
        if (sqlite3_column_type(query, 0) == SQLITE_NULL)
            continue;
        const qint64 visitCount = sqlite3_column_int(query, 2);
        const double lastVisitSeconds = double(sqlite3_column_int64(query, 4)) / 1000000.0 - secondsFrom1601To1970;
        // A row whose time is unusable adds its day's visit count to `skipped`, which is reported
        // after the walk.
        if (!isUsableTime(lastVisitSeconds)) {
            skipped += visitCount;
            continue;
        }
        const QByteArrayView url = columnBytes(query, 0);
        const QByteArrayView title = columnBytes(query, 1);
        const std::optional<quint32> mid = firstFreebaseMID(columnBytes(query, 5));
        // The lookup key only views the row's bytes, which stay valid until the next step; it is
        // used for finding and never stored.
        auto page = pages.find(QByteArray::fromRawData(url.data(), url.size()));
        if (page == pages.end()) {
            HistoryPage made = makePage(url, title, domainOf(QString::fromUtf8(url)), mid);
            const QByteArrayView own = made.urlUtf8();
            page = pages.insert(QByteArray::fromRawData(own.data(), own.size()), std::move(made));
        } else if (!hasTitle(*page, title, mid)) {
            HistoryPage made = makePage(url, title, page->domain(), mid);
            const QByteArrayView own = made.urlUtf8();
            pages.erase(page);
            page = pages.insert(QByteArray::fromRawData(own.data(), own.size()), std::move(made));
        }

        // The summed durations arrive in microseconds and are converted to seconds.
        const double timeOnPage = double(sqlite3_column_int64(query, 3)) / 1000000.0;
        const double lastVisit = clampedSeconds(lastVisitSeconds);
        const qint64 lastVisitMsecs = msecsFromSeconds(lastVisit);
        result.entries.append(HistoryEntry(*page, days.idTail(lastVisitMsecs), lastVisitMsecs, visitCount, timeOnPage));
    }
    // When the statement does not finish cleanly, all entries gathered so far are discarded and
    // the whole read fails.
    if (!finishStatement(query, step, db, "chromium"))
        return HistoryReadResult::failure(BrowserHistoryError::queryFailed());
    reportSkippedVisits("chromium", skipped);
    result.entries.squeeze(); // the list lives until the next change: no spare room
    return result;
}

} // namespace cadrix
