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
const char statementTail[] = "\n"
                             "    GROUP BY u.url,\n"
                             "             CAST((v.visit_time / 1000000 - 11644473600) / 86400 AS INTEGER)\n"
                             "    ORDER BY last_visit_time DESC;";

QString textOrEmpty(sqlite3_stmt* statement, int column) {
    const char* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(statement, column)) : QString();
}
} // namespace

QStringList ChromiumHistoryReader::profileNames() {
    QStringList names{QStringLiteral("Default")};
    for (int i = 1; i <= 10; ++i)
        names << QStringLiteral("Profile %1").arg(i);
    return names;
}

std::optional<QString> ChromiumHistoryReader::historyFileURL(const QString& homeFolder) const {
    if (homeFolder.isEmpty())
        return std::nullopt;
    QStringList candidates;
    const QStringList profiles = profileNames();
    for (const QString& folder : BrowserDataLocations::chromiumDataFolders(m_browser.rawValue(), m_layout))
        for (const QString& profile : profiles)
            candidates << joinPath(homeFolder, folder + QLatin1Char('/') + profile + QStringLiteral("/History"));
    return newestFile(candidates);
}

QByteArray ChromiumHistoryReader::statement(const QDateTime& now) {
    const double nowSeconds = double(now.toMSecsSinceEpoch()) / 1000.0;
    const qint64 cutoff = qint64((nowSeconds + secondsFrom1601To1970 - windowSeconds) * 1000000.0);
    return QByteArray(statementHead) + QByteArray::number(cutoff) + QByteArray(statementTail);
}

HistoryReadResult ChromiumHistoryReader::readEntries(sqlite3* db, const QDateTime& now) const {
    sqlite3_stmt* query = prepareStatement(db, statement(now), "chromium");
    if (!query)
        return HistoryReadResult::failure(BrowserHistoryError::queryFailed());

    HistoryReadResult result;
    // One URL comes back once per day visited, with the same title: its text, title and domain
    // are made once and shared by its entries.
    struct Page {
        QString domain;
        QString title;
    };
    QHash<QString, Page> pages;
    LocalDayKeys days;
    int step;
    while ((step = sqlite3_step(query)) == SQLITE_ROW) {
        if (sqlite3_column_type(query, 0) == SQLITE_NULL)
            continue;
        QString url = textOrEmpty(query, 0);
        auto page = pages.find(url);
        if (page == pages.end())
            page = pages.insert(url, Page{domainOf(url), QString()});
        url = page.key();
        QString title = textOrEmpty(query, 1);
        if (title == page->title)
            title = page->title;
        else
            page->title = title;

        const qint64 visitCount = sqlite3_column_int(query, 2);
        const double timeOnPage = double(sqlite3_column_int64(query, 3)) / 1000000.0;
        const double lastVisit = clampedSeconds(double(sqlite3_column_int64(query, 4)) / 1000000.0 - secondsFrom1601To1970);
        const qint64 lastVisitMsecs = msecsFromSeconds(lastVisit);
        QString id = url + days.idSuffix(lastVisitMsecs);
        result.entries.append(makeEntry(std::move(id), url, std::move(title), page->domain, lastVisitMsecs, visitCount,
                                        timeOnPage, firstFreebaseMID(textOrEmpty(query, 5))));
    }
    if (!finishStatement(query, step, db, "chromium"))
        return HistoryReadResult::failure(BrowserHistoryError::queryFailed());
    return result;
}

} // namespace cadrix
