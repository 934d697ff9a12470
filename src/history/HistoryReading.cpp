/*
 * Shared helpers for the history readers: the domain of a URL, the first topic id of a category
 * list, the newest history file, and statement preparation and finishing with logging.
 * readVisitEntries steps through a statement whose columns are URL, title and time, then sorts the
 * visits by time. It folds them into one group per URL and local day, summing visit counts and
 * time on page. The time on page is each visit's gap to the next visit, capped at 600 seconds. The
 * groups come out as entries, latest first.
 */
#include "history/HistoryReading.h"

#include "platform/Log.h"

#include <QFile>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <vector>

namespace cadrix::HistoryReading {

QString domainOf(const QString& url) {
    const QUrl parsed(url);
    // The host as the browser stored it: international names stay in their ASCII form.
    QString host = parsed.isValid() ? parsed.host(QUrl::EncodeUnicode) : QString();
    // A text that does not parse, or has no host, is its own domain.
    if (host.isEmpty())
        return url;
    host.remove(QStringLiteral("www."));
    return host;
}

std::optional<QString> firstFreebaseMID(const QString& categories) {
    // Keeps the text before the first comma, then before any colon, trimmed of spaces and tabs: "
    // /m/abc:0.9, /m/def" gives "/m/abc".
    QStringView piece(categories);
    if (const qsizetype comma = piece.indexOf(QLatin1Char(',')); comma >= 0)
        piece = piece.left(comma);
    if (const qsizetype colon = piece.indexOf(QLatin1Char(':')); colon >= 0)
        piece = piece.left(colon);
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (!piece.isEmpty() && blank(piece.front()))
        piece = piece.mid(1);
    while (!piece.isEmpty() && blank(piece.back()))
        piece.chop(1);
    if (piece.isEmpty())
        return std::nullopt;
    return piece.toString();
}

std::optional<quint32> firstFreebaseMID(QByteArrayView categories) {
    // Topic ids are ASCII; anything else is cut at the same bytes as its text would be.
    QByteArrayView piece = categories;
    if (const qsizetype comma = piece.indexOf(','); comma >= 0)
        piece = piece.first(comma);
    if (const qsizetype colon = piece.indexOf(':'); colon >= 0)
        piece = piece.first(colon);
    while (!piece.isEmpty() && (piece.front() == ' ' || piece.front() == '\t'))
        piece = piece.sliced(1);
    while (!piece.isEmpty() && (piece.back() == ' ' || piece.back() == '\t'))
        piece.chop(1);
    if (piece.isEmpty())
        return std::nullopt;
    // Returns the interned number of the id text, not the text itself.
    return HistoryPage::intern(QString::fromUtf8(piece));
}

void reportSkippedVisits(const char* family, qint64 count) {
    // Nothing is logged when no visit was skipped.
    if (count > 0)
        logLine(QStringLiteral("[history] %1 skipped %2 visits whose time is not a date")
                    .arg(QLatin1String(family))
                    .arg(count));
}

QByteArrayView columnBytes(sqlite3_stmt* statement, int column) {
    const char* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    // A NULL column gives an empty view. The view points into SQLite's own buffer, which stays
    // valid only until the statement steps again or the column is read in another form.
    return data ? QByteArrayView(data, sqlite3_column_bytes(statement, column)) : QByteArrayView();
}

// Caches the local day that holds msecs: its start and end in UTC milliseconds, plus the key
// suffix "_" followed by the start in seconds, interned as the tail.
void LocalDayKeys::moveTo(qint64 msecs) {
    const QDate day = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toLocalTime().date();
    m_start = day.startOfDay().toMSecsSinceEpoch();
    m_end = day.addDays(1).startOfDay().toMSecsSinceEpoch();
    if (msecs < m_start || msecs >= m_end) // a calendar oddity: never cache a day that misses the visit
        m_end = m_start;
    m_suffix = QLatin1Char('_') + HistoryEntry::shortestDecimal(double(m_start) / 1000.0);
    m_tail = HistoryPage::intern(m_suffix);
}

HistoryPage makePage(QByteArrayView url, QByteArrayView title, const QString& domain,
                     std::optional<quint32> freebaseMID) {
    // A page with no title takes its domain as its title.
    if (title.isEmpty())
        return HistoryPage(url, domain.toUtf8(), HistoryPage::intern(domain), freebaseMID);
    return HistoryPage(url, title, HistoryPage::intern(domain), freebaseMID);
}

bool hasTitle(const HistoryPage& page, QByteArrayView title, std::optional<quint32> freebaseMID) {
    if (page.freebaseMIDNumber() != freebaseMID)
        return false;
    // An empty title matches a page whose title is its domain, which is the form makePage gives
    // untitled pages.
    if (title.isEmpty())
        return page.titleUtf8() == QByteArrayView(page.domain().toUtf8());
    return page.titleUtf8() == title;
}

QString joinPath(const QString& folder, const QString& relative) {
    // A folder ending in '/' gets no second slash, while an empty folder yields a path from the
    // root.
    if (folder.endsWith(QLatin1Char('/')))
        return folder + relative;
    return folder + QLatin1Char('/') + relative;
}

std::optional<QString> newestFile(const QStringList& candidates) {
    std::optional<QString> best;
    timespec bestTime{};
    for (const QString& path : candidates) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        const timespec t = info.st_mtim;
        // Modification times are compared to the nanosecond, and a tie keeps the earlier
        // candidate. Paths that stat cannot reach are skipped, so the result is none when no
        // candidate exists.
        if (!best || t.tv_sec > bestTime.tv_sec || (t.tv_sec == bestTime.tv_sec && t.tv_nsec > bestTime.tv_nsec)) {
            best = path;
            bestTime = t;
        }
    }
    return best;
}

namespace {
QString connectionMessage(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("unknown");
}
} // namespace

sqlite3_stmt* prepareStatement(sqlite3* db, const QByteArray& sql, const char* family) {
    sqlite3_stmt* statement = nullptr;
    // A null connection, a prepare error, or SQL holding only whitespace or comments (which leaves
    // statement null) all log and return null. Finalizing a null statement does nothing.
    if (db && sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) == SQLITE_OK && statement)
        return statement;
    sqlite3_finalize(statement);
    logLine(QStringLiteral("[history] %1 prepare failed: %2").arg(QLatin1String(family), connectionMessage(db)));
    return nullptr;
}

bool finishStatement(sqlite3_stmt* statement, int lastStep, sqlite3* db, const char* family) {
    // Only SQLITE_DONE counts as a full read; a row or error step means the loop stopped early.
    // The statement is finalized either way, so no caller may use it afterwards.
    const bool clean = lastStep == SQLITE_DONE;
    if (!clean)
        logLine(QStringLiteral("[history] %1 step failed: %2").arg(QLatin1String(family), connectionMessage(db)));
    sqlite3_finalize(statement);
    return clean;
}

namespace {

// Texts of consecutive rows are often equal (rows come sorted by URL); equal neighbours share one
// string.
class TextColumnInterner {
public:
    // Index into texts() of the column's text (NULL reads as empty).
    qint32 intern(sqlite3_stmt* statement, int column) {
        // Only the last stored text is compared, so equal texts that are not neighbours are stored
        // twice; each index still names an equal text.
        const char* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        const int size = sqlite3_column_bytes(statement, column);
        if (m_texts.empty() || size != m_texts.back().size() ||
            (size && std::memcmp(data, m_texts.back().constData(), size) != 0))
            m_texts.push_back(QByteArray(data ? data : "", size));
        return qint32(m_texts.size() - 1);
    }
    const std::vector<QByteArray>& texts() const { return m_texts; }

private:
    std::vector<QByteArray> m_texts;
};

struct Visit {
    double date;
    qint32 url;
    qint32 title;
};

// The running total of one URL on one local day.
struct Agg {
    qint32 url;
    qint32 title;
    qint32 day; // index into the day texts
    double lastVisit;
    qint64 visitCount;
    double timeOnPage;
};

// The time to the next visit is held between 0 and 600 seconds: a gap of 900 counts 600, and a
// negative or NaN gap counts 0.
double dwell(double from, double to) {
    const double gap = to - from;
    if (std::isnan(gap))
        return 0.0;
    return std::clamp(gap, 0.0, 600.0);
}

} // namespace

HistoryReadResult readVisitEntries(sqlite3* db, const QByteArray& sql, const char* family, TimeColumn time) {
    sqlite3_stmt* statement = prepareStatement(db, sql, family);
    if (!statement)
        return HistoryReadResult::failure(BrowserHistoryError::queryFailed());

    TextColumnInterner urls, titles;
    // Plain records in QLists, which grow in place rather than by copying.
    QList<Visit> visits;
    qint64 skipped = 0;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        // Rows with a NULL URL are dropped without being counted as skipped.
        if (sqlite3_column_type(statement, 0) == SQLITE_NULL)
            continue;
        const double seconds = time(statement, 2);
        if (!isUsableTime(seconds)) {
            ++skipped;
            continue;
        }
        const qint32 url = urls.intern(statement, 0);
        const qint32 title = titles.intern(statement, 1);
        visits.append(Visit{clampedSeconds(seconds), url, title});
    }
    if (!finishStatement(statement, step, db, family))
        return HistoryReadResult::failure(BrowserHistoryError::queryFailed());
    reportSkippedVisits(family, skipped);

    // The sort is stable, so visits with equal times keep the statement's URL order.
    std::stable_sort(visits.begin(), visits.end(), [](const Visit& a, const Visit& b) { return a.date < b.date; });

    // Visits come in time order, so every day's groups are complete before the next day starts:
    // a URL's group of the current day is the last group made for that URL, if made today.
    struct OpenGroup {
        qint64 dayStart;
        qint64 agg;
    };
    // Indexed by the URL's text index; an agg of -1 marks a URL that has no group yet.
    std::vector<OpenGroup> openGroups(urls.texts().size(), OpenGroup{0, -1});
    QList<Agg> aggs;
    aggs.reserve(visits.size()); // at most one group per visit; untouched capacity costs nothing
    std::vector<quint32> dayTails;
    LocalDayKeys days;
    for (qsizetype i = 0; i < visits.size(); ++i) {
        const Visit& v = visits[i];
        // The gap is to the next visit of any URL, and the last visit of the read gets no dwell.
        const double visitDwell = i + 1 < visits.size() ? dwell(v.date, visits[i + 1].date) : 0.0;
        const quint32 tail = days.idTail(msecsFromSeconds(v.date));
        // Visits are in time order, so each day forms one run of equal tails and its tail is
        // stored once.
        if (dayTails.empty() || dayTails.back() != tail)
            dayTails.push_back(tail);
        OpenGroup& open = openGroups[size_t(v.url)];
        // A new group starts on a URL's first visit and on its first visit of each new local day.
        if (open.agg < 0 || open.dayStart != days.dayStart()) {
            open = {days.dayStart(), qint64(aggs.size())};
            aggs.append(Agg{v.url, v.title, qint32(dayTails.size() - 1), v.date, 1, visitDwell});
            continue;
        }
        Agg& agg = aggs[open.agg];
        agg.visitCount += 1;
        agg.timeOnPage += visitDwell;
        // The title follows the group's latest visit, but an empty title never replaces one, and a
        // visit at the same time as the last does not change it.
        if (v.date > agg.lastVisit) {
            agg.lastVisit = v.date;
            if (!titles.texts()[size_t(v.title)].isEmpty())
                agg.title = v.title;
        }
    }
    // Frees the visits before the entries are built.
    visits = {};

    std::vector<qint32> order(size_t(aggs.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qint32(i);
    // Latest group first; groups with equal last visits keep the order in which they were made.
    std::stable_sort(order.begin(), order.end(),
                     [&](qint32 a, qint32 b) { return aggs[a].lastVisit > aggs[b].lastVisit; });

    // The page texts of each URL, made again only when a day's title differs.
    std::vector<HistoryPage> pages(urls.texts().size());
    HistoryReadResult result;
    result.entries.reserve(aggs.size());
    for (const qint32 index : order) {
        const Agg& agg = aggs[index];
        const QByteArray& url = urls.texts()[size_t(agg.url)];
        const QByteArray& title = titles.texts()[size_t(agg.title)];
        const quint32 tail = dayTails[size_t(agg.day)];
        if (url.isEmpty()) {
            // An empty URL leaves only the day text of the key; the entry keeps the whole key.
            const QString key = HistoryPage::interned(tail);
            result.entries.append(HistoryEntry(makePage(key.toUtf8(), title, domainOf(key)), 0,
                                               msecsFromSeconds(agg.lastVisit), agg.visitCount, agg.timeOnPage));
            continue;
        }
        HistoryPage& page = pages[size_t(agg.url)];
        // The first group of a URL makes its page, and later groups reuse it. A group with another
        // title remakes the page with the domain already worked out.
        if (page.isNull())
            page = makePage(url, title, domainOf(QString::fromUtf8(url)));
        else if (!hasTitle(page, title))
            page = makePage(url, title, page.domain());
        result.entries.append(HistoryEntry(page, tail, msecsFromSeconds(agg.lastVisit), agg.visitCount,
                                           agg.timeOnPage));
    }
    return result;
}

} // namespace cadrix::HistoryReading
