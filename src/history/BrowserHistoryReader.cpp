#include "history/BrowserHistoryReader.h"

#include "history/ChromiumHistoryReader.h"
#include "history/FirefoxHistoryReader.h"
#include "history/SafariHistoryReader.h"
#include "history/HistoryReading.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string_view>
#include <sqlite3.h>
#include <sys/mman.h>

namespace cadrix {

std::unique_ptr<BrowserHistoryReader> BrowserHistoryReader::forBrowser(BrowserKind browser,
                                                                       InstalledApps::HostSystem layout) {
    switch (browser) {
    case BrowserKind::safari: return std::make_unique<SafariHistoryReader>();
    case BrowserKind::firefox: return std::make_unique<FirefoxHistoryReader>(layout);
    default: return std::make_unique<ChromiumHistoryReader>(browser, layout);
    }
}

} // namespace cadrix

namespace cadrix {

namespace {

// One statement with its integer bindings; finalized on leaving.
class Query {
public:
    Query(sqlite3* db, const QByteArray& sql) { sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_statement, nullptr); }
    ~Query() { sqlite3_finalize(m_statement); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    bool ok() const { return m_statement != nullptr; }
    sqlite3_stmt* get() const { return m_statement; }
    Query& bind(int index, qint64 value) {
        sqlite3_bind_int64(m_statement, index, value);
        return *this;
    }
    bool step() {
        m_last = m_statement ? sqlite3_step(m_statement) : SQLITE_ERROR;
        return m_last == SQLITE_ROW;
    }
    // Whether the last step ended in an error rather than a row or the end of the rows.
    bool failed() const { return m_last != SQLITE_ROW && m_last != SQLITE_DONE; }
    // The integer of the first column of the first row; none when the statement fails or gives
    // no row.
    std::optional<qint64> integer() {
        if (!step())
            return std::nullopt;
        return sqlite3_column_int64(m_statement, 0);
    }
    void reset() { sqlite3_reset(m_statement); }

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_last = SQLITE_DONE;
};

QByteArray sql(const char* text, const BrowserHistoryReader::VisitTables& t) {
    QByteArray s(text);
    s.replace("$visits", t.visits).replace("$pages", t.pages).replace("$page", t.page).replace("$time", t.time);
    s.replace("$url", t.url).replace("$title", t.title ? QByteArray("p.") + t.title : QByteArray("''"));
    s.replace("$hidden", t.hidden ? QByteArray("p.") + t.hidden : QByteArray("0"));
    return s;
}

// The start of the day that groups a visit at `msecs`: the UTC day, or the local day.
qint64 groupDayStart(qint64 msecs, bool utc) {
    constexpr qint64 day = 86400000;
    if (utc)
        return msecs >= 0 ? msecs / day * day : (msecs - day + 1) / day * day;
    return QDateTime::fromMSecsSinceEpoch(msecs).date().startOfDay().toMSecsSinceEpoch();
}

// The start of the day after the one that groups a visit at `msecs`.
qint64 groupDayEnd(qint64 msecs, bool utc) {
    constexpr qint64 day = 86400000;
    if (utc)
        return groupDayStart(msecs, true) + day;
    return QDateTime::fromMSecsSinceEpoch(msecs).date().addDays(1).startOfDay().toMSecsSinceEpoch();
}

// A number column as statement text that reads back as the same value; empty for NULL.
QByteArray columnNumber(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: return QByteArray::number(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: return QByteArray::number(sqlite3_column_double(statement, column), 'g', 17);
    default: return {};
    }
}

// Asks the system to back the untouched memory at `data` with large pages where it can: a list of
// half a million entries fills thousands of small pages, and the first write to each one costs a
// trip into the kernel.
void preferHugePages(void* data, size_t bytes) {
    constexpr quintptr huge = quintptr(2) << 20;
    const quintptr start = (reinterpret_cast<quintptr>(data) + huge - 1) & ~(huge - 1);
    const quintptr end = (reinterpret_cast<quintptr>(data) + bytes) & ~(huge - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// What the new visits tell of one page.
struct ChangedPage {
    qint64 row = 0;          // its row in the page table
    QByteArray url;
    QByteArray title;
    bool hidden = false;
    qint64 keptVisits = 0;   // visits counted by the kept entries of this page
    quint32 domain = 0;
    // Its row is new or changed since the last read (title, hidden flag): its kept entries are
    // counted and take its title. Rows that stayed as they were need neither.
    bool changedRow = false;
    bool newRow = false;
};

using PageDigests = std::vector<std::pair<qint64, size_t>>;

// The page rows' digests in the order of their ids, and the rows whose digest differs from the one
// in `before` (or that `before` lacks); null digests when the table cannot be read.
std::shared_ptr<PageDigests> scanPages(sqlite3* db, const BrowserHistoryReader::VisitTables& t, const PageDigests* before,
                                       QList<ChangedPage>* changed) {
    Query rows(db, sql("SELECT p.id, p.$url, $title, $hidden FROM $pages p ORDER BY p.id", t));
    if (!rows.ok())
        return {};
    auto digests = std::make_shared<PageDigests>();
    if (before)
        digests->reserve(before->size() + before->size() / 64 + 16);
    auto old = before ? before->cbegin() : PageDigests::const_iterator();
    // A plain, fast hash: the digests are only ever compared within this process.
    const auto bytesHash = [](QByteArrayView bytes) {
        return std::hash<std::string_view>()(std::string_view(bytes.data(), size_t(bytes.size())));
    };
    while (rows.step()) {
        sqlite3_stmt* row = rows.get();
        const qint64 id = sqlite3_column_int64(row, 0);
        const bool noUrl = sqlite3_column_type(row, 1) == SQLITE_NULL;
        const QByteArrayView url = HistoryReading::columnBytes(row, 1);
        const QByteArrayView title = HistoryReading::columnBytes(row, 2);
        const bool hidden = sqlite3_column_int64(row, 3) != 0;
        const size_t digest = (bytesHash(url) * 31 + bytesHash(title)) * 4 + size_t(hidden) * 2 + size_t(noUrl);
        digests->emplace_back(id, digest);
        if (!before)
            continue;
        while (old != before->cend() && old->first < id)
            ++old;
        if (old != before->cend() && old->first == id && old->second == digest)
            continue;
        if (noUrl)
            continue;
        ChangedPage page;
        page.row = id;
        page.url = url.toByteArray();
        page.title = title.toByteArray();
        page.hidden = hidden;
        page.changedRow = true;
        page.newRow = old == before->cend() || old->first != id;
        changed->append(std::move(page));
    }
    if (rows.failed())
        return {};
    return digests;
}

// How many entries at the front of a list (latest first) were visited at `cut` or later; none when
// a later entry was too (a list out of order).
std::optional<qsizetype> leadingFrom(const QList<HistoryEntry>& entries, qint64 cut) {
    qsizetype leading = 0;
    while (leading < entries.size() && entries[leading].lastVisitMSecs() >= cut)
        ++leading;
    for (qsizetype i = leading; i < entries.size(); ++i)
        if (entries[i].lastVisitMSecs() >= cut)
            return std::nullopt;
    return leading;
}

bool keepsPageRows(const BrowserHistoryReader::VisitTables& t) { return t.title || t.hidden; }

} // namespace

std::optional<HistoryReadPoint> BrowserHistoryReader::readPoint(sqlite3* db, const QDateTime& now,
                                                                const QList<HistoryEntry>& entries) const {
    const VisitTables t = visitTables();
    const std::optional<qint64> greatest = Query(db, sql("SELECT COALESCE(MAX(id), 0) FROM $visits", t)).integer();
    const std::optional<qint64> rows = Query(db, sql("SELECT COUNT(*) FROM $visits", t)).integer();
    if (!greatest || !rows)
        return std::nullopt;
    HistoryReadPoint point;
    point.greatestVisitId = *greatest;
    point.visitRows = *rows;
    point.windowCutoff = windowCutoff(now);
    if (keepsPageRows(t)) {
        point.pageDigests = scanPages(db, t, nullptr, nullptr);
        if (!point.pageDigests)
            return std::nullopt;
    }
    for (const HistoryEntry& entry : entries)
        point.newestVisitMSecs = std::max(point.newestVisitMSecs, entry.lastVisitMSecs());
    return point;
}

std::optional<HistoryReadResult> BrowserHistoryReader::readChanges(sqlite3* db, const QDateTime& now,
                                                                   const HistoryReadPoint& point,
                                                                   const QList<HistoryEntry>& previous) const {
    if (previous.isEmpty() || point.newestVisitMSecs <= 0)
        return std::nullopt;
    const VisitTables t = visitTables();
    const QByteArray window = windowCutoff(now);

    // Nothing older removed or rewritten: the visits table only grew past the greatest id read.
    const std::optional<qint64> greatest = Query(db, sql("SELECT COALESCE(MAX(id), 0) FROM $visits", t)).integer();
    const std::optional<qint64> rows = Query(db, sql("SELECT COUNT(*) FROM $visits", t)).integer();
    const std::optional<qint64> added =
        Query(db, sql("SELECT COUNT(*) FROM $visits WHERE id > ?1", t)).bind(1, point.greatestVisitId).integer();
    if (!greatest || !rows || !added || *greatest < point.greatestVisitId || *rows != point.visitRows + *added)
        return std::nullopt;

    // Whether the window moved past a visit: then its oldest day is read again as well. A window
    // moved back over a visit (the clock set back) takes a full read.
    bool slid = false;
    {
        const QByteArray from = point.windowCutoff, to = window;
        const bool forward = to.toDouble() >= from.toDouble();
        const QByteArray& older = forward ? from : to;
        const QByteArray& newer = forward ? to : from;
        Query between(db, sql("SELECT 1 FROM $visits WHERE $time > " + older + " AND $time <= " + newer + " LIMIT 1", t));
        const bool any = between.step();
        if (between.failed() || (any && !forward))
            return std::nullopt;
        slid = any;
    }

    // The new visits: the earliest one, and what they say of their pages.
    const qint64 windowStartMSecs = qint64(std::floor((double(now.toMSecsSinceEpoch()) / 1000.0 - HistoryReading::windowSeconds) * 1000.0));
    qint64 earliest = point.newestVisitMSecs;
    qint64 earliestNew = std::numeric_limits<qint64>::max();
    QHash<qint64, ChangedPage> pages;
    {
        Query visits(db, sql("SELECT v.$page, v.$time, p.$url, $title, $hidden FROM $visits v "
                             "JOIN $pages p ON p.id = v.$page WHERE v.id > ?1",
                             t));
        if (!visits.ok())
            return std::nullopt;
        visits.bind(1, point.greatestVisitId);
        while (visits.step()) {
            sqlite3_stmt* row = visits.get();
            const double seconds = t.seconds(row, 1);
            if (!HistoryReading::isUsableTime(seconds))
                continue;
            const qint64 msecs = HistoryReading::msecsFromSeconds(HistoryReading::clampedSeconds(seconds));
            if (msecs <= windowStartMSecs)
                continue;
            earliest = std::min(earliest, msecs);
            earliestNew = std::min(earliestNew, msecs);
            if (sqlite3_column_type(row, 2) == SQLITE_NULL)
                continue;
            const qint64 id = sqlite3_column_int64(row, 0);
            if (pages.contains(id))
                continue;
            ChangedPage page;
            page.row = id;
            page.url = HistoryReading::columnBytes(row, 2).toByteArray();
            page.title = HistoryReading::columnBytes(row, 3).toByteArray();
            page.hidden = sqlite3_column_int64(row, 4) != 0;
            page.domain = HistoryPage::intern(HistoryReading::domainOf(QString::fromUtf8(page.url)));
            pages.insert(id, std::move(page));
        }
    }

    // Pages retitled, hidden or shown since, visited again or not.
    std::shared_ptr<PageDigests> digests;
    if (keepsPageRows(t)) {
        QList<ChangedPage> changed;
        if (!point.pageDigests || !(digests = scanPages(db, t, point.pageDigests.get(), &changed)))
            return std::nullopt;
        for (ChangedPage& page : changed) {
            if (const auto visited = pages.find(page.row); visited != pages.end()) {
                visited->changedRow = true;
                visited->newRow = page.newRow;
                continue;
            }
            page.domain = HistoryPage::intern(HistoryReading::domainOf(QString::fromUtf8(page.url)));
            pages.insert(page.row, std::move(page));
        }
    }

    // The first day read again: the day of the earliest new visit, or of the latest visit read
    // before (its time on page grows, and the browser may still write to it). When a visit's time
    // on page comes from the next visit, a new visit in the first ten minutes of its day can change
    // the last visit of the day before.
    qint64 cut = groupDayStart(earliest, t.utcDays);
    if (t.dwellFromNextVisit && earliestNew - cut < 600000)
        cut = groupDayStart(cut - 1, t.utcDays);
    if (cut <= windowStartMSecs + 1000)
        return std::nullopt;

    // The entries before the cut stay; they are the end of the list, which runs latest first.
    const std::optional<qsizetype> keptFrom = leadingFrom(previous, cut);
    if (!keptFrom)
        return std::nullopt;
    const qsizetype kept = *keptFrom;

    // When the window moved past visits, the entries of the days it left are gone and those of the
    // day it now starts in are read again, from the window's start to the end of that day. With a
    // time on page from the next visit, the read goes on to the first visit after that day.
    qsizetype keptEnd = previous.size();
    QList<HistoryEntry> tail;
    if (slid) {
        const qint64 windowDayEnd = groupDayEnd(windowStartMSecs + 1, t.utcDays);
        if (cut < windowDayEnd)
            return std::nullopt;
        const std::optional<qsizetype> before = leadingFrom(previous, windowDayEnd);
        if (!before || *before < kept)
            return std::nullopt;
        keptEnd = *before;
        QByteArray until;
        {
            Query next(db, sql("SELECT MIN($time) FROM $visits WHERE $time >= " + t.cutoff(windowDayEnd / 1000), t));
            if (!next.ok() || !next.step())
                return std::nullopt;
            until = columnNumber(next.get(), 0);
        }
        HistoryReadResult oldest = readEntriesAfter(db, until.isEmpty() ? window : window + " AND v." + t.time + " <= " + until);
        if (!oldest.ok())
            return std::nullopt;
        const std::optional<qsizetype> later = leadingFrom(oldest.entries, windowDayEnd);
        if (!later)
            return std::nullopt;
        tail = oldest.entries.sliced(*later);
    }

    // Pages may have been hidden or shown, or got another title: their kept entries must count all
    // their visits before the cut, and take the title as a full read would.
    // Rows as they were keep entries as they were. A new row has none, unless another row holds
    // its address: with the address column indexed that is looked up, else sought in the entries.
    QSet<quint32> changedDomains;
    QHash<QByteArray, ChangedPage*> byUrl;
    {
        Query indexed(db, sql("SELECT 1 FROM pragma_index_list('$pages') l, pragma_index_info(l.name) i "
                              "WHERE i.name = '$url' LIMIT 1",
                              t));
        const bool urlIndexed = indexed.ok() && indexed.step();
        Query holders(db, sql("SELECT COUNT(*) FROM $pages WHERE $url = ?1", t));
        for (ChangedPage& page : pages) {
            if (byUrl.contains(page.url))
                return std::nullopt; // two page rows with one address: only a full read groups them
            byUrl.insert(page.url, &page);
            if (page.changedRow && page.newRow && urlIndexed && holders.ok()) {
                holders.reset();
                sqlite3_bind_text(holders.get(), 1, page.url.constData(), int(page.url.size()), SQLITE_STATIC);
                page.changedRow = holders.integer() != std::optional<qint64>(1);
            }
            if (page.changedRow)
                changedDomains.insert(page.domain);
        }
    }
    QList<qsizetype> retitled;
    const auto countKept = [&](const HistoryEntry& entry) -> ChangedPage* {
        const HistoryPage& page = entry.page();
        if (!changedDomains.contains(page.domainNumber()))
            return nullptr;
        const auto found = byUrl.constFind(QByteArray::fromRawData(page.urlUtf8().data(), page.urlUtf8().size()));
        if (found == byUrl.constEnd() || !(*found)->changedRow)
            return nullptr;
        (*found)->keptVisits += entry.visitCount();
        return *found;
    };
    if (!changedDomains.isEmpty()) {
        for (qsizetype i = kept; i < keptEnd; ++i) {
            const ChangedPage* page = countKept(previous[i]);
            if (page && t.title && !HistoryReading::hasTitle(previous[i].page(), page->title, previous[i].page().freebaseMIDNumber()))
                retitled.append(i);
        }
        for (const HistoryEntry& entry : std::as_const(tail))
            countKept(entry);
    }
    const QByteArray cutText = t.cutoff(cut / 1000);
    {
        Query count(db, sql("SELECT COUNT(*) FROM $visits WHERE $page = ?1 AND $time > " + window + " AND $time < " + cutText, t));
        if (!count.ok())
            return std::nullopt;
        for (const ChangedPage& page : std::as_const(pages)) {
            if (!page.changedRow)
                continue;
            count.reset();
            const std::optional<qint64> before = count.bind(1, page.row).integer();
            if (!before || (page.hidden ? 0 : *before) != page.keptVisits)
                return std::nullopt;
        }
    }

    // The changed days, read by the same statement from a second before the cut (the entries of
    // the day before the cut, read only in part, are left out).
    HistoryReadResult fresh = readEntriesAfter(db, t.cutoff(cut / 1000 - 1));
    if (!fresh.ok())
        return std::nullopt;
    QList<HistoryEntry>& front = fresh.entries;
    const std::optional<qsizetype> frontSize = leadingFrom(front, cut);
    if (!frontSize)
        return std::nullopt;
    const qsizetype inserted = *frontSize;
    front.resize(inserted);

    HistoryReadResult result;
    HistoryReadPoint next = point;
    next.greatestVisitId = *greatest;
    next.visitRows = *rows;
    next.windowCutoff = window;
    next.pageDigests = std::move(digests);
    for (const HistoryEntry& entry : std::as_const(front))
        next.newestVisitMSecs = std::max(next.newestVisitMSecs, entry.lastVisitMSecs());
    result.point = next;
    const qsizetype removedAtEnd = previous.size() - keptEnd;
    if (retitled.isEmpty() && inserted == kept && std::equal(front.cbegin(), front.cend(), previous.cbegin()) &&
        tail.size() == removedAtEnd && std::equal(tail.cbegin(), tail.cend(), previous.cbegin() + keptEnd)) {
        result.unchanged = true;
        return result;
    }
    result.entries.reserve(inserted + (keptEnd - kept) + tail.size());
    preferHugePages(result.entries.data(), size_t(result.entries.capacity()) * sizeof(HistoryEntry));
    result.entries.append(front);
    // Copied once, straight from the old list (a slice of it would copy every entry twice).
    for (qsizetype i = kept; i < keptEnd; ++i)
        result.entries.append(previous.at(i));
    result.entries.append(tail);
    HistoryEntriesChange change{kept, inserted, {}, removedAtEnd, tail.size()};
    for (const qsizetype i : std::as_const(retitled)) {
        const qsizetype at = i - kept + inserted;
        const HistoryEntry& old = result.entries[at];
        const ChangedPage* page = byUrl.value(QByteArray::fromRawData(old.page().urlUtf8().data(), old.page().urlUtf8().size()));
        const HistoryPage renamed =
            HistoryReading::makePage(old.page().urlUtf8(), page->title, old.domain(), old.page().freebaseMIDNumber());
        result.entries[at] = HistoryEntry::withPage(old, renamed);
        change.retitled.append(at);
    }
    result.change = std::move(change);
    return result;
}

} // namespace cadrix
