#include "history/DatabasePages.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <limits>
#include <sqlite3.h>

namespace cadrix {

namespace {

quint32 big16(const unsigned char* p) { return quint32(p[0]) << 8 | p[1]; }
quint32 big32(const unsigned char* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

// The file's pages, read through the connection's own file.
class PageFile {
public:
    explicit PageFile(sqlite3* db) {
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &m_file) != SQLITE_OK || !m_file || !m_file->pMethods)
            m_file = nullptr;
    }
    bool ok() const { return m_file != nullptr; }
    std::optional<qint64> size() const {
        sqlite3_int64 bytes = 0;
        if (m_file->pMethods->xFileSize(m_file, &bytes) != SQLITE_OK)
            return std::nullopt;
        return bytes;
    }
    bool read(void* into, int bytes, qint64 offset) const {
        return m_file->pMethods->xRead(m_file, into, bytes, offset) == SQLITE_OK;
    }

private:
    sqlite3_file* m_file = nullptr;
};

// A walk of the file's trees and free list, marking every page it meets.
class Walk {
public:
    Walk(const PageFile& file, quint32 pageSize, quint32 usable, quint32 pageCount)
        : m_file(file), m_pageSize(pageSize), m_usable(usable), m_pageCount(pageCount), m_met(size_t(pageCount) + 1, false),
          m_page(pageSize) {}

    // Every page of the tree rooted at `root`; with `leaves`, that of a table, whose leaves are
    // listed with the ids they hold. False when the tree is not a sound one of its kind.
    bool tree(quint32 root, TableLeaves* leaves) {
        if (leaves) {
            TableLeaves::Leaf whole;
            whole.fromStart = whole.toEnd = true;
            return node(root, whole, leaves, 0).has_value();
        }
        return node(root, {}, nullptr, 0).has_value();
    }

    // The free list's trunk pages and the free pages they list.
    bool freeList(quint32 trunk, quint32 count) {
        quint32 seen = 0;
        while (trunk != 0) {
            if (!meet(trunk) || !load(trunk))
                return false;
            const quint32 listed = big32(m_page.data() + 4);
            if (listed > m_usable / 4 - 2)
                return false;
            for (quint32 i = 0; i < listed; ++i)
                if (!meet(big32(m_page.data() + 8 + 4 * i)))
                    return false;
            seen += listed + 1;
            if (seen > count)
                return false;
            trunk = big32(m_page.data());
        }
        return true;
    }

    // Marks a page that holds no rows (a pointer map, the lock page), when the file has it.
    void markOther(quint32 page) {
        if (page >= 1 && page <= m_pageCount)
            m_met[page] = true;
    }
    bool met(quint32 page) const { return page <= m_pageCount && m_met[page]; }

private:
    bool meet(quint32 page) {
        if (page < 1 || page > m_pageCount || m_met[page])
            return false; // out of the file, or met twice: not a tree
        m_met[page] = true;
        return true;
    }
    bool load(quint32 page) { return m_file.read(m_page.data(), int(m_pageSize), qint64(page - 1) * m_pageSize); }

    // Walks the tree below `page`, whose rows' ids lie in `range`: whether it is a leaf, none when
    // the tree is not a sound one.
    std::optional<bool> node(quint32 page, TableLeaves::Leaf range, TableLeaves* leaves, int depth) {
        if (depth > 40 || !meet(page) || !load(page))
            return std::nullopt;
        const unsigned char* const p = m_page.data();
        const quint32 head = page == 1 ? 100 : 0;
        const unsigned char kind = p[head];
        const bool table = kind == 0x05 || kind == 0x0d;
        if ((leaves && !table) || (!table && kind != 0x02 && kind != 0x0a))
            return std::nullopt;
        if (kind == 0x0d || kind == 0x0a) {
            if (leaves) {
                range.page = page;
                range.rows = qint32(big16(p + head + 3));
                leaves->leaves.push_back(range);
            }
            return true;
        }
        // An interior page: the cells' children in order, then the right-most one. The page is
        // read again below it, so its cells are taken out first.
        const quint32 cells = big16(p + head + 3);
        if (head + 12 + 2 * cells > m_usable)
            return std::nullopt;
        std::vector<std::pair<quint32, qint64>> children;
        children.reserve(cells + 1);
        for (quint32 i = 0; i < cells; ++i) {
            const quint32 at = big16(p + head + 12 + 2 * i);
            if (at < head + 12 || at + 4 > m_usable)
                return std::nullopt;
            qint64 key = 0;
            if (table) {
                // The key: a varint of at most nine bytes.
                quint64 v = 0;
                quint32 j = at + 4;
                int n = 0;
                for (; n < 8; ++n, ++j) {
                    if (j >= m_usable)
                        return std::nullopt;
                    v = (v << 7) | (p[j] & 0x7f);
                    if (!(p[j] & 0x80))
                        break;
                }
                if (n == 8) {
                    if (j >= m_usable)
                        return std::nullopt;
                    v = (v << 8) | p[j];
                }
                key = qint64(v);
            }
            children.emplace_back(big32(p + at), key);
        }
        children.emplace_back(big32(p + head + 8), 0);
        // Every leaf of a tree lies at the same depth: once one child is a leaf, so are the others,
        // and they are taken as such unread.
        bool childrenAreLeaves = false;
        TableLeaves::Leaf child = range;
        for (size_t i = 0; i < children.size(); ++i) {
            const auto& [childPage, key] = children[i];
            const bool last = i + 1 == children.size();
            if (leaves) {
                if (last) {
                    child.toEnd = range.toEnd;
                    child.high = range.high;
                } else {
                    if ((!child.fromStart && key <= child.low) || (!range.toEnd && key > range.high))
                        return std::nullopt; // keys out of order
                    child.toEnd = false;
                    child.high = key;
                }
            }
            if (childrenAreLeaves) {
                if (!meet(childPage))
                    return std::nullopt;
                if (leaves) {
                    child.page = childPage;
                    leaves->leaves.push_back(child);
                }
            } else {
                const std::optional<bool> leaf = node(childPage, child, leaves, depth + 1);
                if (!leaf)
                    return std::nullopt;
                childrenAreLeaves = *leaf;
            }
            if (leaves) {
                child.fromStart = false;
                child.low = key;
            }
        }
        return false;
    }

    const PageFile& m_file;
    quint32 m_pageSize, m_usable, m_pageCount;
    std::vector<bool> m_met;
    std::vector<unsigned char> m_page;
};

} // namespace

std::optional<DatabasePages> DatabasePages::read(sqlite3* db, const QList<QByteArray>& tables, const ChangedBytes* changes,
                                                 const DatabasePages* before) {
    if (!changes || changes->now == 0)
        return std::nullopt;
    const PageFile file(db);
    if (!file.ok())
        return std::nullopt;
    unsigned char header[100];
    const std::optional<qint64> size = file.size();
    if (!size || *size < 100 || !file.read(header, 100, 0) || std::memcmp(header, "SQLite format 3", 16) != 0)
        return std::nullopt;
    // A database kept in a log is read from it as much as from the file: its pages are not these.
    if (header[18] != 1 || header[19] != 1)
        return std::nullopt;
    const quint32 pageSize = big16(header + 16) == 1 ? 65536u : big16(header + 16);
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || header[20] >= pageSize - 480)
        return std::nullopt;
    const quint32 usable = pageSize - header[20];
    if (*size % pageSize != 0 || *size / pageSize > std::numeric_limits<quint32>::max() / 2)
        return std::nullopt;
    const quint32 pageCount = quint32(*size / pageSize);

    DatabasePages pages;
    pages.m_state = changes->now;
    pages.m_since = changes->since;
    // What the rows' meaning hangs on: the page size, reserved bytes, schema cookie and format,
    // the text encoding.
    pages.m_header = QByteArray(reinterpret_cast<const char*>(header) + 16, 2) +
                     QByteArray(reinterpret_cast<const char*>(header) + 20, 1) +
                     QByteArray(reinterpret_cast<const char*>(header) + 40, 8) +
                     QByteArray(reinterpret_cast<const char*>(header) + 56, 4);

    Walk walk(file, pageSize, usable, pageCount);
    // Every tree of the schema: the pages of the other trees are told from those that may hold a
    // row's tail.
    {
        sqlite3_stmt* schema = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name, rootpage, type FROM sqlite_master WHERE rootpage > 0", -1, &schema, nullptr) != SQLITE_OK)
            return std::nullopt;
        std::vector<std::pair<QByteArray, quint32>> roots;
        int step;
        while ((step = sqlite3_step(schema)) == SQLITE_ROW) {
            const char* name = reinterpret_cast<const char*>(sqlite3_column_text(schema, 0));
            const qint64 root = sqlite3_column_int64(schema, 1);
            const QByteArray type(reinterpret_cast<const char*>(sqlite3_column_text(schema, 2)));
            if (root < 1 || root > qint64(pageCount))
                break;
            roots.emplace_back(type == "table" && name ? QByteArray(name) : QByteArray(), quint32(root));
        }
        sqlite3_finalize(schema);
        if (step != SQLITE_DONE)
            return std::nullopt;
        if (!walk.tree(1, nullptr))
            return std::nullopt;
        for (const auto& [name, root] : roots) {
            const bool wanted = !name.isEmpty() && tables.contains(name);
            auto leaves = std::make_shared<TableLeaves>();
            if (!walk.tree(root, wanted ? leaves.get() : nullptr))
                return std::nullopt;
            if (wanted)
                pages.m_tables.emplace_back(name, std::move(leaves));
        }
        if (pages.m_tables.size() != size_t(tables.size()))
            return std::nullopt;
    }
    if (!walk.freeList(big32(header + 32), big32(header + 36)))
        return std::nullopt;
    if (big32(header + 52) != 0) {
        // Pointer map pages, after page 1 at every usable / 5 + 1 pages.
        const quint32 step = usable / 5 + 1;
        for (quint64 page = 2; page <= pageCount; page += step)
            walk.markOther(quint32(page));
    }
    walk.markOther(quint32(1073741824ull / pageSize + 1));

    // The changed pages, and whether one of them is none of the above.
    for (const auto& [begin, end] : changes->ranges) {
        if (begin < 0 || end <= begin)
            continue;
        const quint64 first = quint64(begin) / pageSize + 1;
        const quint64 through = std::min<quint64>((quint64(end) - 1) / pageSize + 1, pageCount);
        for (quint64 page = first; page <= through; ++page) {
            pages.m_changedPages.push_back(quint32(page));
            pages.m_unaccountedChange = pages.m_unaccountedChange || !walk.met(quint32(page));
        }
    }
    std::sort(pages.m_changedPages.begin(), pages.m_changedPages.end());
    pages.m_changedPages.erase(std::unique(pages.m_changedPages.begin(), pages.m_changedPages.end()), pages.m_changedPages.end());

    // The rows of each leaf: as counted before where the leaf stayed as it was, else read from the
    // count in its header.
    const bool counted = before && pages.buildsOn(*before);
    for (auto& [name, table] : pages.m_tables) {
        std::vector<std::pair<quint32, qint32>> rowsBefore; // by page
        if (const TableLeaves* then = counted ? before->leaves(name) : nullptr) {
            rowsBefore.reserve(then->leaves.size());
            for (const TableLeaves::Leaf& leaf : then->leaves)
                rowsBefore.emplace_back(leaf.page, leaf.rows);
            std::sort(rowsBefore.begin(), rowsBefore.end());
        }
        for (TableLeaves::Leaf& leaf : table->leaves) {
            if (leaf.rows >= 0)
                continue;
            const auto was = std::lower_bound(rowsBefore.begin(), rowsBefore.end(), std::pair(leaf.page, qint32(-1)));
            if (was != rowsBefore.end() && was->first == leaf.page && was->second >= 0 &&
                !std::binary_search(pages.m_changedPages.begin(), pages.m_changedPages.end(), leaf.page)) {
                leaf.rows = was->second;
                continue;
            }
            unsigned char head[5];
            if (!file.read(head, 5, qint64(leaf.page - 1) * pageSize + (leaf.page == 1 ? 100 : 0)) || head[0] != 0x0d)
                return std::nullopt;
            leaf.rows = qint32(big16(head + 3));
        }
    }
    return pages;
}

std::optional<qint64> DatabasePages::rowCount(const QByteArray& table) const {
    const TableLeaves* found = leaves(table);
    if (!found)
        return std::nullopt;
    qint64 rows = 0;
    for (const TableLeaves::Leaf& leaf : found->leaves)
        rows += leaf.rows;
    return rows;
}

const TableLeaves* DatabasePages::leaves(const QByteArray& table) const {
    for (const auto& [name, leaves] : m_tables)
        if (name == table)
            return leaves.get();
    return nullptr;
}

std::optional<std::vector<RowRange>> DatabasePages::changedRows(const DatabasePages& before, const QByteArray& table) const {
    if (!buildsOn(before) || m_unaccountedChange)
        return std::nullopt;
    const TableLeaves* now = leaves(table);
    const TableLeaves* then = before.leaves(table);
    if (!now || !then)
        return std::nullopt;
    // The leaves read before by page.
    std::vector<const TableLeaves::Leaf*> byPage;
    byPage.reserve(then->leaves.size());
    for (const TableLeaves::Leaf& leaf : then->leaves)
        byPage.push_back(&leaf);
    std::sort(byPage.begin(), byPage.end(), [](const auto* a, const auto* b) { return a->page < b->page; });
    // A leaf as it was, whose ids lay within those it held before, holds the rows that were there
    // before: every other leaf's ids are read again. The leaves cover every id, so a row removed
    // lies in one of those.
    const auto keeps = [&](const TableLeaves::Leaf& leaf) {
        if (std::binary_search(m_changedPages.begin(), m_changedPages.end(), leaf.page))
            return false;
        const auto was = std::lower_bound(byPage.begin(), byPage.end(), leaf.page, [](const auto* l, quint32 page) { return l->page < page; });
        if (was == byPage.end() || (*was)->page != leaf.page)
            return false;
        const TableLeaves::Leaf& old = **was;
        const bool lowWithin = old.fromStart || (!leaf.fromStart && leaf.low >= old.low);
        const bool highWithin = old.toEnd || (!leaf.toEnd && leaf.high <= old.high);
        return lowWithin && highWithin;
    };
    std::vector<RowRange> changed;
    for (const TableLeaves::Leaf& leaf : now->leaves) {
        if (keeps(leaf))
            continue;
        if (!changed.empty() && !changed.back().toEnd && !leaf.fromStart && changed.back().high == leaf.low) {
            changed.back().high = leaf.high;
            changed.back().toEnd = leaf.toEnd;
            continue;
        }
        changed.push_back({leaf.low, leaf.high, leaf.fromStart, leaf.toEnd});
    }
    return changed;
}

} // namespace cadrix
