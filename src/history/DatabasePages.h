#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;

namespace cadrix {

// The byte ranges [begin, end) of a kept database copy that may differ from what the copy held
// when it was last read, in order and apart; `since` names that state and `now` the state after
// the ranges, 0 when unknown (a new copy, a log beside either).
struct ChangedBytes {
    quint64 since = 0;
    quint64 now = 0;
    std::vector<std::pair<qint64, qint64>> ranges;
};

// The leaves of one table's b-tree in the order of their keys: leaf `page` holds exactly the rows
// whose id lies in (low, high] (the first leaf has no low end, the last no high end).
struct TableLeaves {
    struct Leaf {
        quint32 page = 0;
        qint64 low = 0;
        qint64 high = 0;
        bool fromStart = false; // no low end
        bool toEnd = false;     // no high end
        qint32 rows = -1;       // its rows, -1 until known
    };
    std::vector<Leaf> leaves;
};

// Ids (low, high] of a table, with unbounded ends as in TableLeaves::Leaf.
struct RowRange {
    qint64 low = 0;
    qint64 high = 0;
    bool fromStart = false;
    bool toEnd = false;
    bool contains(qint64 id) const { return (fromStart || id > low) && (toEnd || id <= high); }
};

// What a read saw of the pages of an SQLite database file: the leaves of the tables it reads by
// id, so that the next read of the same copy can take the rows of the pages that stayed as they
// were without reading them again.
class DatabasePages {
public:
    // Walks the file behind `db`'s main database (its interior pages, the free list): the leaves
    // of `tables` (tables keyed by their integer row id), and which changed pages may hold rows of
    // any table in a way the leaves do not show (the pages of a row too long for its leaf). None
    // when the file is not as expected (a log beside it, a table keyed otherwise, a damaged tree).
    // With `before` (what the last read of the copy saw), the rows of the leaves that stayed as
    // they were are counted as they were counted then.
    static std::optional<DatabasePages> read(sqlite3* db, const QList<QByteArray>& tables, const ChangedBytes* changes,
                                             const DatabasePages* before = nullptr);

    // How many rows `table` holds.
    std::optional<qint64> rowCount(const QByteArray& table) const;

    // The rows of `table` that may differ from those `before` saw: the ranges of the leaves that
    // changed, or whose rows were elsewhere before, in order and apart. None when that cannot be
    // told: `before` read another state of the copy, the file's header or schema changed, or a
    // changed page is one the leaves do not account for.
    std::optional<std::vector<RowRange>> changedRows(const DatabasePages& before, const QByteArray& table) const;

private:
    const TableLeaves* leaves(const QByteArray& table) const;
    // Whether the pages of `before` are those of the state these changes start from.
    bool buildsOn(const DatabasePages& before) const {
        return m_since != 0 && before.m_state == m_since && before.m_header == m_header;
    }

    quint64 m_state = 0; // the copy state read (ChangedBytes::now), 0 for none
    quint64 m_since = 0;
    QByteArray m_header; // page size, reserved bytes, schema cookie and format, text encoding
    // Changed pages that are neither tree nor free-list pages: they may carry the tail of a row.
    bool m_unaccountedChange = false;
    // Changed pages, in order.
    std::vector<quint32> m_changedPages;
    std::vector<std::pair<QByteArray, std::shared_ptr<TableLeaves>>> m_tables;
};

} // namespace cadrix
