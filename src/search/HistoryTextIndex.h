#pragma once

#include "history/HistoryEntriesChange.h"
#include "models/HistoryEntry.h"

#include <QHash>
#include <QList>
#include <QString>
#include <vector>

namespace cadrix {

// The searchable texts of one entry list, lower-cased once and laid out in one block, so that the
// History tab's keyword filter scans contiguous memory instead of visiting every page record on
// each keystroke. Each page's title and address are stored once however many entries share the
// page; the entries keep only the number of their page and of their domain.
//
// Built off the main thread for each new list the history service publishes (it takes a few
// hundred milliseconds on a large history); a list that a reload of the changed days published is
// brought in with apply(), which touches only the changed entries. It holds a copy of the list it
// stands for (sharing its storage) and answers only for that list.
class HistoryTextIndex {
public:
    HistoryTextIndex() = default;
    explicit HistoryTextIndex(const QList<HistoryEntry>& entries);

    // Whether this index was built from `entries` itself (the same published list, not an equal one).
    bool covers(const QList<HistoryEntry>& entries) const;
    // Takes in `entries`, which follows from the list covered now by `change`: the entries at the
    // front are indexed anew, the rest move along. False, leaving the index as it was, when the
    // change does not fit or the texts left behind by earlier changes have grown too large (build
    // the index anew then).
    bool apply(const QList<HistoryEntry>& entries, const HistoryEntriesChange& change);
    qsizetype size() const { return m_rows.size(); }

    // Positions of the entries whose lower-cased title, domain or address (QString::toLower)
    // contains the lower-cased `query`, no trimming, no splitting into words; every position for
    // an empty query.
    QList<qsizetype> filteredEntries(const QString& query) const;
    // The same, looking only at the positions of `within`, in their order.
    QList<qsizetype> filteredEntries(const QString& query, const QList<qsizetype>& within) const;

private:
    struct Row {
        quint32 page;
        quint32 domain;
    };
    // Per page, whether its lower-cased title or address holds `needle`; per domain, the same for
    // the domain.
    std::vector<char> pageHits(const QString& lower) const;
    void scanPages(QByteArrayView needle, size_t firstPage, size_t endPage, char* hits) const;
    std::vector<char> domainHits(const QString& lower) const;
    // The row of an entry: its page's texts and its domain, added when not there yet (`pages`
    // finds the pages of this pass that were added already).
    Row addRow(const HistoryEntry& entry, QHash<std::pair<const char*, const char*>, quint32>& pages);
    const Row& rowAt(qsizetype i) const { return m_rows[m_rows.size() - 1 - size_t(i)]; }
    template <typename Positions>
    QList<qsizetype> collect(const QString& query, const Positions& positions) const;

    QList<HistoryEntry> m_entries;
    // The entries' rows, last entry first, so that a change at the front of the list changes the
    // end of the vector.
    std::vector<Row> m_rows;
    // The lower-cased UTF-8 texts end to end, title then address for each page in turn, with the
    // end offset of each text (text 2p is page p's title, 2p + 1 its address).
    QByteArray m_text;
    std::vector<qsizetype> m_ends;
    // The lower-cased domains, by the dense number in Row::domain.
    QList<QString> m_domains;
    QHash<quint32, quint32> m_domainNumbers; // interned domain number to Row::domain
    // The size of the texts when built, and how much changes appended since.
    qsizetype m_builtText = 0;
    qsizetype m_appendedText = 0;
};

} // namespace cadrix
