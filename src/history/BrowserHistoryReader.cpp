#include "history/BrowserHistoryReader.h"

#include "history/ChromiumHistoryReader.h"
#include "history/FirefoxHistoryReader.h"
#include "history/SafariHistoryReader.h"
#include "history/HistoryReading.h"
#include "history/DatabasePages.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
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

// " AND <column> > low AND <column> <= high" for the ends `range` has.
QByteArray rangeCondition(const QByteArray& column, const RowRange& range) {
    QByteArray condition;
    if (!range.fromStart)
        condition += " AND " + column + " > " + QByteArray::number(range.low);
    if (!range.toEnd)
        condition += " AND " + column + " <= " + QByteArray::number(range.high);
    return condition;
}


// A fast 64-bit hash of bytes, sixteen at a time: the digests are only ever compared within this
// process, so it need not be stable between builds.
quint64 bytesDigest(const char* data, size_t size) {
    constexpr quint64 k0 = 0x9e3779b97f4a7c15ull, k1 = 0xbf58476d1ce4e5b9ull;
    const auto fold = [](quint64 a, quint64 b) {
        const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
        return quint64(product) ^ quint64(product >> 64);
    };
    quint64 h = k0 ^ (size * k1);
    size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        quint64 a, b;
        std::memcpy(&a, data + i, 8);
        std::memcpy(&b, data + i + 8, 8);
        h = fold(a ^ k0 ^ h, b ^ k1);
    }
    if (i + 8 <= size) {
        quint64 a;
        std::memcpy(&a, data + i, 8);
        h = fold(a ^ k0 ^ h, k1);
        i += 8;
    }
    quint64 rest = 0;
    if (i < size)
        std::memcpy(&rest, data + i, size - i);
    return fold(rest ^ k1 ^ h, k0 ^ size);
}

// Runs `sql`, which selects the aggregate `name` of `arguments` arguments over the rows it visits,
// with `step` called on `self` for each row. The aggregate is known to the connection only while
// the statement runs: nothing is left pointing at `self` after it. False when the statement fails.
template <typename Self>
bool runAggregate(sqlite3* db, const char* name, int arguments, Self* self, const QByteArray& sql) {
    const auto step = [](sqlite3_context* context, int count, sqlite3_value** values) {
        Self::step(static_cast<Self*>(sqlite3_user_data(context)), count, values);
    };
    const auto final = [](sqlite3_context* context) { sqlite3_result_null(context); };
    if (sqlite3_create_function_v2(db, name, arguments, SQLITE_UTF8, self, nullptr, step, final, nullptr) != SQLITE_OK)
        return false;
    bool ran = false;
    {
        Query query(db, sql);
        query.step();
        ran = query.ok() && !query.failed();
    }
    sqlite3_create_function_v2(db, name, arguments, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    return ran;
}

// The page rows' digests in the order of their row ids, gathered inside SQLite by the aggregate
// "cadrix_pages(rowid, id, address, title, hidden)" in one pass over the table: each row's digest
// (of its id, address, title and flag) is compared on the spot with the one of the last read, and
// only the rows that differ (or that the last read lacks) are kept by row id, to be fetched
// afterwards.
class PageScan {
public:
    explicit PageScan(const PageDigests* before) : m_before(before) {
        if (before) {
            m_old = before->cbegin();
            m_kept = before->cbegin();
            m_digests->reserve(before->size() + before->size() / 64 + 16);
        }
    }

    // Scans the table in the order of its row ids (its own order, no index); false when the
    // statement fails or the rows came in another order.
    bool run(sqlite3* db, const BrowserHistoryReader::VisitTables& t) {
        return runAggregate(db, "cadrix_pages", 5, this,
                            sql("SELECT cadrix_pages(p.rowid, p.id, p.$url, $title, $hidden) FROM $pages p NOT INDEXED", t)) &&
               m_ordered;
    }
    // Scans only the rows whose row ids lie in `ranges` (in order and apart: the leaves of the
    // table's tree, which are keyed by row id), and takes the other rows as the last read found them.
    bool runWithin(sqlite3* db, const BrowserHistoryReader::VisitTables& t, const std::vector<RowRange>& ranges) {
        for (const RowRange& range : ranges) {
            keepThrough(range.fromStart ? std::nullopt : std::optional(range.low));
            while (m_kept != m_before->cend() && range.contains(m_kept->first))
                ++m_kept;
            if (!runAggregate(db, "cadrix_pages", 5, this,
                              sql("SELECT cadrix_pages(p.rowid, p.id, p.$url, $title, $hidden) FROM $pages p WHERE 1" +
                                      rangeCondition("p.rowid", range),
                                  t)))
                return false;
        }
        keepThrough(std::numeric_limits<qint64>::max());
        return m_ordered;
    }
    std::shared_ptr<PageDigests> digests() { return std::move(m_digests); }
    // The rows that differ from the last read, with whether the last read lacked them.
    const std::vector<std::pair<qint64, bool>>& changed() const { return m_changed; }

    // One row of the scan.
    static void step(PageScan* self, int, sqlite3_value** values) {
        const qint64 id = sqlite3_value_int64(values[0]);
        if (!self->m_digests->empty() && id <= self->m_digests->back().first) {
            self->m_ordered = false;
            return;
        }
        const quint64 pageId = quint64(sqlite3_value_int64(values[1])) * 0x9e3779b97f4a7c15ull;
        const bool noUrl = sqlite3_value_type(values[2]) == SQLITE_NULL;
        const auto textDigest = [](sqlite3_value* value) {
            const char* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
            return data ? bytesDigest(data, size_t(sqlite3_value_bytes(value))) : bytesDigest("", 0);
        };
        const quint64 url = textDigest(values[2]);
        const quint64 title = textDigest(values[3]);
        const bool hidden = sqlite3_value_int64(values[4]) != 0;
        const size_t digest = size_t(((url * 31 + title) * 31 + pageId) * 4 + quint64(hidden) * 2 + quint64(noUrl));
        self->m_digests->emplace_back(id, digest);
        const PageDigests* before = self->m_before;
        if (!before)
            return;
        auto& old = self->m_old;
        while (old != before->cend() && old->first < id)
            ++old;
        const bool known = old != before->cend() && old->first == id;
        // The flag is the digest's second bit.
        if (known && ((old->second ^ digest) & 2) != 0)
            self->m_hiddenChanged = true;
        if (noUrl)
            return;
        if (!known || old->second != digest)
            self->m_changed.emplace_back(id, !known);
    }
    // Whether a row read before was hidden or shown since.
    bool hiddenChanged() const { return m_hiddenChanged; }
private:
    // Takes the rows of the last read up to row id `id` as they were.
    void keepThrough(std::optional<qint64> id) {
        if (!id)
            return;
        for (; m_kept != m_before->cend() && m_kept->first <= *id; ++m_kept) {
            if (!m_digests->empty() && m_kept->first <= m_digests->back().first)
                m_ordered = false;
            m_digests->push_back(*m_kept);
        }
    }

    const PageDigests* m_before;
    PageDigests::const_iterator m_old;
    PageDigests::const_iterator m_kept; // the next row of the last read not yet taken or passed over
    std::shared_ptr<PageDigests> m_digests = std::make_shared<PageDigests>();
    std::vector<std::pair<qint64, bool>> m_changed;
    bool m_ordered = true;
    bool m_hiddenChanged = false;
};

// The page rows' digests in the order of their row ids, and the rows whose digest differs from the
// one in `before` (or that `before` lacks); null digests when the table cannot be read, or when a
// row of `before` was hidden or shown since.
// With `within`, only the rows whose row ids lie there are read; the others are as in `before`.
std::shared_ptr<PageDigests> scanPages(sqlite3* db, const BrowserHistoryReader::VisitTables& t, const PageDigests* before,
                                       QList<ChangedPage>* changed, const std::vector<RowRange>* within = nullptr) {
    PageScan scan(before);
    if (!(before && within ? scan.runWithin(db, t, *within) : scan.run(db, t)) || scan.hiddenChanged())
        return {};
    if (!before)
        return scan.digests();
    // The changed rows are fetched one by one, or, when there are many (a sync that brought in
    // thousands of pages), picked out of one more pass over the table.
    const std::vector<std::pair<qint64, bool>>& rows = scan.changed();
    const bool onePass = rows.size() > 4096;
    Query row(db, sql(onePass ? "SELECT p.rowid, p.$url, $title, $hidden, p.id FROM $pages p NOT INDEXED"
                              : "SELECT p.rowid, p.$url, $title, $hidden, p.id FROM $pages p WHERE p.rowid = ?1",
                      t));
    if (!row.ok())
        return {};
    auto next = rows.cbegin();
    while (next != rows.cend()) {
        if (!onePass) {
            row.reset();
            row.bind(1, next->first);
        }
        if (!row.step())
            break;
        sqlite3_stmt* values = row.get();
        if (sqlite3_column_int64(values, 0) != next->first) {
            if (onePass)
                continue;
            break;
        }
        ChangedPage page;
        page.row = sqlite3_column_int64(values, 4);
        page.url = HistoryReading::columnBytes(values, 1).toByteArray();
        page.title = HistoryReading::columnBytes(values, 2).toByteArray();
        page.hidden = sqlite3_column_int64(values, 3) != 0;
        page.changedRow = true;
        page.newRow = next->second;
        changed->append(std::move(page));
        ++next;
    }
    if (next != rows.cend())
        return {};
    return scan.digests();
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

// A digest of a column's value, its type included.
quint64 bitsOf(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: return quint64(sqlite3_value_int64(value));
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(value);
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        return bits ^ 0x5bd1e9955bd1e995ull;
    }
    case SQLITE_NULL: return 0x9e3779b97f4a7c15ull;
    default: {
        const char* data = static_cast<const char*>(sqlite3_value_blob(value));
        const int size = sqlite3_value_bytes(value);
        return bytesDigest(data ? data : "", size_t(size));
    }
    }
}

quint64 mix(quint64 x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The rows a tally is summed from, gathered by the SQL aggregate "cadrix_tally(time, id, column,
// page, row, visit row)" in one pass over the rows the statement visits: each row's id, own row
// id, its visit's row id, time and a digest of its id, time, column and page (the page row a
// visit counts for: a visit given to another page changes its day's tally).
class RowCollector {
public:
    // Runs `sql`, which selects "cadrix_tally(...)" over the rows to gather; false when it fails.
    bool run(sqlite3* db, const QByteArray& sql) { return runAggregate(db, "cadrix_tally", 6, this, sql); }
    std::vector<TalliedRow>& rows() { return m_rows; }

    static void step(RowCollector* self, int, sqlite3_value** values) {
        TalliedRow row;
        if (sqlite3_value_type(values[0]) == SQLITE_INTEGER) {
            row.time = sqlite3_value_int64(values[0]);
        } else {
            const double time = sqlite3_value_double(values[0]);
            std::memcpy(&row.time, &time, sizeof time);
            row.realTime = true;
        }
        row.integerId = sqlite3_value_type(values[1]) == SQLITE_INTEGER;
        row.id = sqlite3_value_int64(values[1]);
        row.row = sqlite3_value_int64(values[4]);
        row.visitRow = sqlite3_value_int64(values[5]);
        row.digest = mix(bitsOf(values[1]) ^ mix(bitsOf(values[0]) + mix(bitsOf(values[2]) + mix(bitsOf(values[3]) ^ 0x632be59bd9b4e019ull))));
        self->m_rows.push_back(row);
    }

private:
    std::vector<TalliedRow> m_rows;
};

// The tallies of rows by the group day of their time: each row lands in the day its time falls in
// (times before the first day are left out; the last day takes every later time) and adds its
// digest to that day's tally.
class DayTallies {
public:
    // Days from `first` (a group day start) to the start of the group day after `now`, then that
    // one, which holds every later time.
    DayTallies(const BrowserHistoryReader::VisitTables& t, qint64 first, qint64 now) {
        const qint64 last = groupDayEnd(now, t.utcDays);
        for (qint64 day = first; day < last; day = groupDayEnd(day, t.utcDays))
            m_starts.push_back(day);
        m_starts.push_back(std::max(last, first));
        for (const qint64 start : m_starts) {
            const double raw = t.rawTime(double(start) / 1000.0);
            m_realBounds.push_back(raw);
            m_intBounds.push_back(qint64(std::llround(raw)));
        }
        m_tallies.resize(m_starts.size());
    }

    const std::vector<qint64>& starts() const { return m_starts; }
    const std::vector<RowTally>& tallies() const { return m_tallies; }
    // Also tallies apart the rows of the days from `start` on (a day start of starts()) whose id
    // is at most `greatestId`: the rows that were there at an earlier read.
    void tallyEarlierRowsFrom(qint64 start, qint64 greatestId) {
        const auto day = std::find(m_starts.begin(), m_starts.end(), start);
        m_earlierFromBucket = day == m_starts.end() ? m_starts.size() + 1 : size_t(day - m_starts.begin()) + 1;
        m_earlierThrough = greatestId;
    }
    // The rows tallyEarlierRowsFrom picked; none when its day is not one of starts().
    std::optional<RowTally> earlierRows() const {
        return m_earlierFromBucket <= m_starts.size() ? std::optional(m_earlier) : std::nullopt;
    }

    // Adds a row to its day; false when it lies before the first day.
    bool add(const TalliedRow& row) {
        size_t bucket;
        if (!row.realTime) {
            bucket = size_t(std::upper_bound(m_intBounds.begin(), m_intBounds.end(), row.time) - m_intBounds.begin());
        } else {
            double time;
            std::memcpy(&time, &row.time, sizeof time);
            bucket = size_t(std::upper_bound(m_realBounds.begin(), m_realBounds.end(), time) - m_realBounds.begin());
        }
        if (bucket == 0)
            return false;
        RowTally& tally = m_tallies[bucket - 1];
        tally.rows += 1;
        tally.digest += row.digest;
        if (bucket >= m_earlierFromBucket && row.integerId && row.id <= m_earlierThrough) {
            m_earlier.rows += 1;
            m_earlier.digest += row.digest;
        }
        return true;
    }

private:
    std::vector<qint64> m_starts;
    std::vector<qint64> m_intBounds;
    std::vector<double> m_realBounds;
    std::vector<RowTally> m_tallies;
    size_t m_earlierFromBucket = std::numeric_limits<size_t>::max();
    qint64 m_earlierThrough = 0;
    RowTally m_earlier;
};

// The raw time of a day start, as statement text.
QByteArray rawText(const BrowserHistoryReader::VisitTables& t, qint64 msecs) {
    return t.cutoff(msecs / 1000);
}

// Whether `id` lies in one of `ranges` (in order and apart).
bool inRanges(const std::vector<RowRange>& ranges, qint64 id) {
    const auto after = std::lower_bound(ranges.begin(), ranges.end(), id, [](const RowRange& r, qint64 value) {
        return !r.toEnd && r.high < value;
    });
    return after != ranges.end() && after->contains(id);
}

// The visits from the day `first` on ("v.<time> >= <first>"), and their annotation rows, as the
// tallies sum them: gathered whole, or, given the rows of an earlier read and the row ids that
// may have changed since (of the visits, of the annotation rows), only those read again.
struct RowsChanged {
    const TalliedRows* before = nullptr;
    std::optional<std::vector<RowRange>> visits;
    std::optional<std::vector<RowRange>> annotations;
};
std::shared_ptr<TalliedRows> gatherTalliedRows(sqlite3* db, const BrowserHistoryReader::VisitTables& t, qint64 first,
                                               const RowsChanged& changed) {
    // All of them through the time index; some of them by row id alone (the "+" keeps the planner
    // off the time index), the table of the ids read first.
    const QByteArray since = " WHERE v.$time >= " + rawText(t, first);
    const QByteArray sinceByRow = " WHERE +v.$time >= " + rawText(t, first);
    const QByteArray visitsOf = "SELECT cadrix_tally(v.$time, v.id, " + QByteArray(t.tallied) + ", v.$page, v.rowid, v.rowid) FROM $visits v";
    const QByteArray annotationTable(t.annotations ? t.annotations : "");
    const QByteArray annotationsOf =
        "SELECT cadrix_tally(v.$time, a.visit_id, a.categories, NULL, a.rowid, v.rowid) FROM $visits v JOIN " + annotationTable + " a ON a.visit_id = v.id";
    const QByteArray annotationsOfVisits = "SELECT cadrix_tally(v.$time, a.visit_id, a.categories, NULL, a.rowid, v.rowid) FROM $visits v CROSS JOIN " +
                                           annotationTable + " a ON a.visit_id = v.id";
    const QByteArray annotationsByRow = "SELECT cadrix_tally(v.$time, a.visit_id, a.categories, NULL, a.rowid, v.rowid) FROM " + annotationTable +
                                        " a CROSS JOIN $visits v ON v.id = a.visit_id";
    const auto ranged = [&](const QByteArray& whole, const QByteArray& byRow, const QByteArray& column, const RowRange& range) {
        const QByteArray condition = rangeCondition(column, range);
        return condition.isEmpty() ? whole + since : byRow + sinceByRow + condition;
    };
    const auto byRow = [](const TalliedRow& a, const TalliedRow& b) { return a.row < b.row; };
    const auto gather = [&](const QList<QByteArray>& statements) -> std::optional<std::vector<TalliedRow>> {
        RowCollector collector;
        for (const QByteArray& statement : statements)
            if (!collector.run(db, sql(statement, t)))
                return std::nullopt;
        std::vector<TalliedRow>& rows = collector.rows();
        std::sort(rows.begin(), rows.end(), byRow);
        rows.erase(std::unique(rows.begin(), rows.end(), [](const TalliedRow& a, const TalliedRow& b) { return a.row == b.row; }),
                   rows.end());
        return std::move(rows);
    };
    // The rows kept from before, with those read again, in order.
    const auto merged = [&](const std::vector<TalliedRow>& before, const auto& stays, std::vector<TalliedRow> fresh) {
        std::vector<TalliedRow> rows;
        rows.reserve(before.size() + fresh.size());
        std::copy_if(before.begin(), before.end(), std::back_inserter(rows), stays);
        const auto middle = rows.size();
        rows.insert(rows.end(), fresh.begin(), fresh.end());
        std::inplace_merge(rows.begin(), rows.begin() + qsizetype(middle), rows.end(), byRow);
        return rows;
    };

    auto rows = std::make_shared<TalliedRows>();
    rows->firstDayMSecs = first;
    const TalliedRows* before = changed.before;
    const bool fromBefore = before && changed.visits && before->firstDayMSecs <= first &&
                            (!t.annotations || (changed.annotations && std::all_of(before->annotations.begin(), before->annotations.end(),
                                                                                   [](const TalliedRow& r) { return r.integerId; })));
    if (!fromBefore) {
        std::optional<std::vector<TalliedRow>> visits = gather({visitsOf + since});
        if (!visits)
            return {};
        rows->visits = std::move(*visits);
        if (t.annotations) {
            std::optional<std::vector<TalliedRow>> annotations = gather({annotationsOf + since});
            if (!annotations)
                return {};
            rows->annotations = std::move(*annotations);
        }
        return rows;
    }
    const std::vector<RowRange>& visitRanges = *changed.visits;
    QList<QByteArray> visitStatements, annotationStatements;
    for (const RowRange& range : visitRanges) {
        visitStatements.append(ranged(visitsOf, visitsOf, "v.rowid", range));
        annotationStatements.append(ranged(annotationsOf, annotationsOfVisits, "v.rowid", range));
    }
    std::optional<std::vector<TalliedRow>> visits = gather(visitStatements);
    if (!visits)
        return {};
    rows->visits = merged(before->visits, [&](const TalliedRow& r) { return !inRanges(visitRanges, r.row); }, std::move(*visits));
    if (t.annotations) {
        const std::vector<RowRange>& annotationRanges = *changed.annotations;
        for (const RowRange& range : annotationRanges)
            annotationStatements.append(ranged(annotationsOf, annotationsByRow, "a.rowid", range));
        std::optional<std::vector<TalliedRow>> annotations = gather(annotationStatements);
        if (!annotations)
            return {};
        rows->annotations = merged(
            before->annotations,
            [&](const TalliedRow& r) { return !inRanges(annotationRanges, r.row) && !inRanges(visitRanges, r.visitRow); },
            std::move(*annotations));
    }
    return rows;
}

// The tally of the visit with the greatest id: where ids of deleted visits are given to new ones
// (Firefox), the newest visits deleted and as many written leave the greatest id and the count as
// they were, but not this row.
std::optional<RowTally> tallyVisit(sqlite3* db, const BrowserHistoryReader::VisitTables& t, qint64 id) {
    RowCollector one;
    // Its time and page only: the browser may still write its duration.
    if (!one.run(db, sql("SELECT cadrix_tally(v.$time, v.id, NULL, v.$page, v.rowid, v.rowid) FROM $visits v WHERE v.id = " + QByteArray::number(id), t)))
        return std::nullopt;
    RowTally tally;
    for (const TalliedRow& row : one.rows()) {
        tally.rows += 1;
        tally.digest += row.digest;
    }
    return tally;
}

// The day tallies of a read, from the day `first` on: the visits, and the annotation rows where
// the layout has them. With `earlier`, also the visits (and their annotation rows) from the day
// `earlier->from` on whose id is at most `earlier->greatestId`, into `earlier->visits` and
// `earlier->annotations` (none when that day is not tallied). The rows summed are kept in `rows`,
// without those before the first day.
struct EarlierRows {
    qint64 from = 0;
    qint64 greatestId = 0;
    std::optional<RowTally> visits;
    std::optional<RowTally> annotations;
};
std::shared_ptr<std::vector<DayTally>> tallyDays(const BrowserHistoryReader::VisitTables& t, qint64 first, qint64 now,
                                                 TalliedRows& rows, EarlierRows* earlier = nullptr) {
    DayTallies visits(t, first, now);
    DayTallies annotations(t, first, now);
    if (earlier) {
        visits.tallyEarlierRowsFrom(earlier->from, earlier->greatestId);
        annotations.tallyEarlierRowsFrom(earlier->from, earlier->greatestId);
    }
    std::erase_if(rows.visits, [&](const TalliedRow& r) { return !visits.add(r); });
    std::erase_if(rows.annotations, [&](const TalliedRow& r) { return !annotations.add(r); });
    if (earlier) {
        earlier->visits = visits.earlierRows();
        earlier->annotations = t.annotations ? annotations.earlierRows() : std::optional(RowTally());
    }
    auto days = std::make_shared<std::vector<DayTally>>();
    for (size_t i = 0; i < visits.starts().size(); ++i)
        days->push_back(DayTally{visits.starts()[i], visits.tallies()[i], t.annotations ? annotations.tallies()[i] : RowTally()});
    return days;
}

// The first day whose rows are tallied: a rewrite of an older row (a duration written a week
// later, say) shows at the next full read.
qint64 firstTalliedDay(const BrowserHistoryReader::VisitTables& t, qint64 now) {
    return groupDayStart(now - qint64(BrowserHistoryReader::kTalliedDays - 1) * 86400000, t.utcDays);
}
} // namespace

namespace {

qint64 windowStartMSecs(const QDateTime& now) {
    return qint64(std::floor((double(now.toMSecsSinceEpoch()) / 1000.0 - HistoryReading::windowSeconds) * 1000.0));
}

// The earliest visit from `cut` on of the pages whose row changed since the last read (hidden or
// shown, retitled), in milliseconds since 1970; the greatest value when there is none, and none
// when the visits cannot be read.
std::optional<qint64> firstVisitOfChangedPages(sqlite3* db, const BrowserHistoryReader::VisitTables& t,
                                               const QHash<qint64, ChangedPage>& pages, qint64 cut) {
    qint64 first = std::numeric_limits<qint64>::max();
    if (std::none_of(pages.cbegin(), pages.cend(), [](const ChangedPage& page) { return page.changedRow; }))
        return first;
    Query visit(db, sql("SELECT v.$time FROM $visits v WHERE v.$page = ?1 AND v.$time >= " + t.cutoff(cut / 1000) +
                            " ORDER BY v.$time LIMIT 1",
                        t));
    if (!visit.ok())
        return std::nullopt;
    for (const ChangedPage& page : pages) {
        if (!page.changedRow)
            continue;
        visit.reset();
        visit.bind(1, page.row);
        if (!visit.step()) {
            if (visit.failed())
                return std::nullopt;
            continue;
        }
        const double seconds = t.seconds(visit.get(), 0);
        if (HistoryReading::isUsableTime(seconds))
            first = std::min(first, HistoryReading::msecsFromSeconds(HistoryReading::clampedSeconds(seconds)));
    }
    return first;
}

} // namespace

namespace {

// The entries from the cut on when the rows seen by the last read there are as they were and the
// pages changed since are only pages of new visits: the entries of `kept` (the last read's from the
// cut on), less those of the addresses of `pages`, with the entries of those addresses read again
// by `readFrom`, in the order of the statement (latest first). None when that cannot be told for
// certain (rows rewritten, a page row changed or removed, an address without text, two entries of
// one time from either side, many pages), so that the whole of those days is read again.
std::optional<QList<HistoryEntry>> readChangedPages(
    const BrowserHistoryReader::VisitTables& t, const std::vector<DayTally>& before, const EarlierRows& earlier,
    const PageDigests* rowsBefore, const PageDigests* rowsNow, const QHash<qint64, ChangedPage>& pages,
    const QList<HistoryEntry>& kept, const std::function<std::optional<QList<HistoryEntry>>(const QByteArray&)>& readFrom) {
    constexpr qsizetype kMostPages = 64;
    if (!earlier.visits || !earlier.annotations || pages.isEmpty() || pages.size() > kMostPages || !rowsBefore || !rowsNow)
        return std::nullopt;
    // Every page row read before is still there (a row removed takes its visits' entries along).
    auto now = rowsNow->cbegin();
    for (const auto& [id, digest] : *rowsBefore) {
        while (now != rowsNow->cend() && now->first < id)
            ++now;
        if (now == rowsNow->cend() || now->first != id)
            return std::nullopt;
    }
    const auto day = std::find_if(before.begin(), before.end(), [&](const DayTally& d) { return d.dayStartMSecs == earlier.from; });
    if (day == before.end())
        return std::nullopt;
    RowTally visits, annotations;
    for (auto d = day; d != before.end(); ++d) {
        visits += d->visits;
        annotations += d->annotations;
    }
    if (!(visits == *earlier.visits) || !(annotations == *earlier.annotations))
        return std::nullopt;
    QSet<QByteArray> addresses;
    QByteArray rows;
    for (const ChangedPage& page : pages) {
        // A row that was there before and changed (a title, the flag, its address) may have
        // entries under another address.
        if ((page.changedRow && !page.newRow) || page.url.isEmpty() || page.url.startsWith('_'))
            return std::nullopt;
        addresses.insert(page.url);
        rows += (rows.isEmpty() ? "" : ",") + QByteArray::number(page.row);
    }
    std::optional<QList<HistoryEntry>> read =
        readFrom(sql(" AND v.$page IN (SELECT id FROM $pages WHERE $url IN (SELECT $url FROM $pages WHERE id IN (" + rows + ")))", t));
    if (!read)
        return std::nullopt;
    // Both sides run latest first; an equal time on both sides leaves their order to the statement.
    QList<HistoryEntry> merged;
    merged.reserve(kept.size() + read->size());
    qsizetype next = 0;
    for (const HistoryEntry& entry : kept) {
        const QByteArrayView url = entry.page().urlUtf8();
        if (addresses.contains(QByteArray::fromRawData(url.data(), url.size())))
            continue;
        for (; next < read->size() && (*read)[next].lastVisitMSecs() >= entry.lastVisitMSecs(); ++next) {
            if ((*read)[next].lastVisitMSecs() == entry.lastVisitMSecs())
                return std::nullopt;
            merged.append((*read)[next]);
        }
        merged.append(entry);
    }
    for (; next < read->size(); ++next)
        merged.append((*read)[next]);
    return merged;
}

} // namespace

namespace {

// The tables a read takes by row id.
QList<QByteArray> tablesReadById(const BrowserHistoryReader::VisitTables& t) {
    QList<QByteArray> tables{t.visits};
    if (keepsPageRows(t))
        tables.append(t.pages);
    if (t.annotations)
        tables.append(t.annotations);
    return tables;
}

// The tallied days from `first` on, and the rows behind them, into `point`; false when they
// cannot be read.
bool tallyInto(HistoryReadPoint& point, sqlite3* db, const BrowserHistoryReader::VisitTables& t, qint64 first, qint64 now,
               const RowsChanged& changed, EarlierRows* earlier = nullptr) {
    std::shared_ptr<TalliedRows> rows = gatherTalliedRows(db, t, first, changed);
    if (!rows)
        return false;
    point.days = tallyDays(t, first, now, *rows, earlier);
    point.talliedRows = std::move(rows);
    return true;
}

} // namespace

std::optional<HistoryReadPoint> BrowserHistoryReader::readPoint(sqlite3* db, const QDateTime& now,
                                                                const QList<HistoryEntry>& entries,
                                                                const ChangedBytes* changes) const {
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
    if (!tallyInto(point, db, t, firstTalliedDay(t, now.toMSecsSinceEpoch()), now.toMSecsSinceEpoch(), {}))
        return std::nullopt;
    const std::optional<RowTally> top = tallyVisit(db, t, point.greatestVisitId);
    if (!top)
        return std::nullopt;
    point.greatestVisit = *top;
    if (std::optional<DatabasePages> pages = DatabasePages::read(db, tablesReadById(t), changes))
        point.pages = std::make_shared<const DatabasePages>(std::move(*pages));
    return point;
}

std::optional<HistoryReadResult> BrowserHistoryReader::readChanges(sqlite3* db, const QDateTime& now,
                                                                   const HistoryReadPoint& point,
                                                                   const QList<HistoryEntry>& previous,
                                                                   const ChangedBytes* changes) const {
    if (previous.isEmpty() || point.newestVisitMSecs <= 0)
        return std::nullopt;
    const VisitTables t = visitTables();
    const QByteArray window = windowCutoff(now);

    // In a kept copy, the rows on pages that stayed as the last read found them are as they were.
    std::optional<DatabasePages> pagesNow = DatabasePages::read(db, tablesReadById(t), changes, point.pages.get());
    const auto changedRows = [&](const char* table) -> std::optional<std::vector<RowRange>> {
        if (!pagesNow || !point.pages || !table)
            return std::nullopt;
        return pagesNow->changedRows(*point.pages, table);
    };
    const std::optional<std::vector<RowRange>> pageRowsChanged = keepsPageRows(t) ? changedRows(t.pages) : std::nullopt;
    RowsChanged talliedRowsChanged{point.talliedRows.get(), changedRows(t.visits), changedRows(t.annotations)};

    // Nothing older removed or rewritten: the visits table only grew past the greatest id read.
    // (The rows of a kept copy's table are counted from its leaves, most of them counted before.)
    const std::optional<qint64> greatest = Query(db, sql("SELECT COALESCE(MAX(id), 0) FROM $visits", t)).integer();
    std::optional<qint64> rows = pagesNow ? pagesNow->rowCount(t.visits) : std::nullopt;
    if (!rows)
        rows = Query(db, sql("SELECT COUNT(*) FROM $visits", t)).integer();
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
    const qint64 windowStart = windowStartMSecs(now);
    const qint64 nowMSecs = now.toMSecsSinceEpoch();
    // The day read again is never later than today, though a visit may be dated later (a synced
    // device whose clock ran ahead).
    qint64 earliest = std::min(point.newestVisitMSecs, nowMSecs);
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
            if (msecs <= windowStart)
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

    // Pages retitled since, visited again or not. A page hidden or shown (rare) changes the time on
    // page of visits on any day before its own: none of the days is kept, the read is a full one.
    std::shared_ptr<PageDigests> digests;
    if (keepsPageRows(t)) {
        QList<ChangedPage> changed;
        if (!point.pageDigests ||
            !(digests = scanPages(db, t, point.pageDigests.get(), &changed, pageRowsChanged ? &*pageRowsChanged : nullptr)))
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
    // the last visit of the day before; so can a page hidden or shown since, whose first visit from
    // that day on now starts or no longer starts the gap after that last visit.
    qint64 cut = groupDayStart(earliest, t.utcDays);
    if (t.dwellFromNextVisit) {
        const std::optional<qint64> firstChanged = firstVisitOfChangedPages(db, t, pages, cut);
        if (!firstChanged)
            return std::nullopt;
        if (std::min(earliestNew, *firstChanged) - cut < 600000)
            cut = groupDayStart(cut - 1, t.utcDays);
    }

    // Rows rewritten before the cut (a duration or title written into an older visit, an
    // annotation added to one): the first day whose tally moved since the last read is read again
    // from its start. The days tallied are the last few; the visit read last with the greatest id
    // must be as it was (its id given to a new visit shows there).
    if (!point.days || point.days->empty() || tallyVisit(db, t, point.greatestVisitId) != std::optional(point.greatestVisit))
        return std::nullopt;
    const std::vector<DayTally>& before = *point.days;
    cut = std::min(cut, before.back().dayStartMSecs);
    // The week begins before the days the last read tallied when the clock was set back: the days
    // that came back into it were never tallied, so a rewrite there shows only to a full read.
    const qint64 first = firstTalliedDay(t, nowMSecs);
    if (first < before.front().dayStartMSecs)
        return std::nullopt;
    const auto stored = std::lower_bound(before.begin(), before.end(), first,
                                         [](const DayTally& day, qint64 start) { return day.dayStartMSecs < start; });
    if (stored == before.end() || stored->dayStartMSecs != first)
        return std::nullopt;
    // The rows of the cut's day on that the last read saw (ids up to its greatest), tallied apart:
    // when they are as they were, only the pages of the new visits change there.
    EarlierRows earlier{cut, point.greatestVisitId, {}, {}};
    HistoryReadPoint tallied;
    if (!tallyInto(tallied, db, t, first, nowMSecs, talliedRowsChanged, &earlier))
        return std::nullopt;
    const std::shared_ptr<const std::vector<DayTally>>& days = tallied.days;
    qint64 moved = cut;
    for (size_t i = 0; i < days->size() && (*days)[i].dayStartMSecs < cut; ++i) {
        const auto was = stored + qsizetype(i);
        if (was == before.end() || was->dayStartMSecs != (*days)[i].dayStartMSecs)
            return std::nullopt;
        if (!(was->visits == (*days)[i].visits) || !(was->annotations == (*days)[i].annotations)) {
            moved = (*days)[i].dayStartMSecs;
            break;
        }
    }
    if (moved < cut) {
        cut = moved;
        // A rewritten day's first visits end the time on page of the day before's last visit.
        if (t.dwellFromNextVisit)
            cut = groupDayStart(cut - 1, t.utcDays);
    }
    if (cut <= windowStart + 1000)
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
        const qint64 windowDayEnd = groupDayEnd(windowStart + 1, t.utcDays);
        if (cut < windowDayEnd)
            return std::nullopt;
        const std::optional<qsizetype> before = leadingFrom(previous, windowDayEnd);
        if (!before || *before < kept)
            return std::nullopt;
        keptEnd = *before;
        QByteArray until;
        {
            // The next visit that the statement reads: of a page with an address, not hidden.
            Query next(db, sql("SELECT v.$time FROM $visits v JOIN $pages p ON p.id = v.$page WHERE $hidden = 0 AND "
                               "p.$url IS NOT NULL AND v.$time >= " + t.cutoff(windowDayEnd / 1000) +
                               " ORDER BY v.$time LIMIT 1", t));
            if (next.step())
                until = columnNumber(next.get(), 0);
            else if (!next.ok() || next.failed())
                return std::nullopt;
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
    // The page row of an entry is the row of its address. A row without one gives entries that
    // carry their whole id as address: those are the empty address's (and of no domain).
    bool emptyAddress = false;
    for (const ChangedPage& page : std::as_const(pages))
        emptyAddress = emptyAddress || (page.changedRow && page.url.isEmpty());
    const auto addressOf = [&](const HistoryEntry& entry) {
        const QByteArrayView url = entry.page().urlUtf8();
        if (emptyAddress && url.startsWith('_') && entry.hasId(url))
            return QByteArray();
        return QByteArray::fromRawData(url.data(), url.size());
    };
    QList<qsizetype> retitled;
    const auto countKept = [&](const HistoryEntry& entry) -> ChangedPage* {
        const HistoryPage& page = entry.page();
        if (!emptyAddress && !changedDomains.contains(page.domainNumber()))
            return nullptr;
        const auto found = byUrl.constFind(addressOf(entry));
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
    const auto readFrom = [&](const QByteArray& condition) -> std::optional<QList<HistoryEntry>> {
        HistoryReadResult fresh = readEntriesAfter(db, t.cutoff(cut / 1000 - 1) + condition);
        if (!fresh.ok())
            return std::nullopt;
        const std::optional<qsizetype> frontSize = leadingFrom(fresh.entries, cut);
        if (!frontSize)
            return std::nullopt;
        fresh.entries.resize(*frontSize);
        return std::move(fresh.entries);
    };
    std::optional<QList<HistoryEntry>> read;
    if (earlier.from == cut && !slid && !t.dwellFromNextVisit)
        read = readChangedPages(t, before, earlier, point.pageDigests.get(), digests.get(), pages, previous.first(kept), readFrom);
    if (!read)
        read = readFrom({});
    if (!read)
        return std::nullopt;
    QList<HistoryEntry>& front = *read;
    const qsizetype inserted = front.size();

    HistoryReadResult result;
    HistoryReadPoint next = point;
    next.greatestVisitId = *greatest;
    next.visitRows = *rows;
    next.windowCutoff = window;
    next.pageDigests = std::move(digests);
    next.days = std::move(tallied.days);
    next.talliedRows = std::move(tallied.talliedRows);
    next.pages = pagesNow ? std::make_shared<const DatabasePages>(std::move(*pagesNow)) : nullptr;
    const std::optional<RowTally> top = tallyVisit(db, t, *greatest);
    if (!top)
        return std::nullopt;
    next.greatestVisit = *top;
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
    // Copied once, straight from the old list into the room reserved (a slice of it would copy
    // every entry twice, and appending one by one checks the room at each entry).
    result.entries.append(previous.cbegin() + kept, previous.cbegin() + keptEnd);
    result.entries.append(tail);
    HistoryEntriesChange change{kept, inserted, {}, removedAtEnd, tail.size()};
    for (const qsizetype i : std::as_const(retitled)) {
        const qsizetype at = i - kept + inserted;
        const HistoryEntry& old = result.entries[at];
        const ChangedPage* page = byUrl.value(addressOf(old));
        const HistoryPage renamed =
            HistoryReading::makePage(old.page().urlUtf8(), page->title, old.domain(), old.page().freebaseMIDNumber());
        result.entries[at] = HistoryEntry::withPage(old, renamed);
        change.retitled.append(at);
    }
    result.change = std::move(change);
    return result;
}

} // namespace cadrix
