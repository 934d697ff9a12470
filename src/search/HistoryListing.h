#pragma once

#include "models/HistoryEntry.h"
#include "models/HistoryGroup.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

namespace cadrix {

// What the History tab shows and how it orders it: the live keyword filter, the day buckets, the
// choice between its views, and the texts of visit times and counts. Pure functions of the state
// they are given; they run on every keystroke over the whole history, so they work on positions in
// the service's list rather than on copies of entries.
class HistoryListing {
public:
    // The first view of the tab whose condition holds, in this order.
    enum class Content { aiResults, loading, loadError, list, empty };
    // The views of the AI result panel.
    enum class AIPanel { searching, results, noResults };

    // One non-empty day bucket and the positions of its entries, in the service's order.
    struct Section {
        HistoryGroup group;
        QList<qsizetype> rows;
    };

    // Positions of the entries whose title, domain or address contains `query` in any letter case
    // (no trimming, no splitting into words); every position for an empty query.
    static QList<qsizetype> filteredEntries(const QList<HistoryEntry>& entries, const QString& query);
    // The same on the calling thread alone (a worker that leaves the other cores to the window).
    static QList<qsizetype> filteredEntriesOnOneThread(const QList<HistoryEntry>& entries, const QString& query);
    // The same, looking only at the positions of `within` (a narrower query over an earlier result).
    static QList<qsizetype> filteredEntries(const QList<HistoryEntry>& entries, const QString& query,
                                            const QList<qsizetype>& within);
    // The filtered entries in their day buckets, Today to Earlier; buckets without entries are left out.
    static QList<Section> groupedEntries(const QList<HistoryEntry>& entries, const QList<qsizetype>& filtered,
                                         const QDateTime& now);

    // The same buckets as spans of one list of positions, the buckets one after the other.
    struct Grouping {
        struct Span {
            HistoryGroup group;
            qsizetype begin;
            qsizetype end;
        };
        QList<qsizetype> order;
        bool identity = false; // every entry in its place: order[k] is k, and `order` is left empty
        QList<Span> spans;
        qsizetype at(qsizetype k) const { return identity ? k : order.at(k); }
    };
    // `filtered` null stands for every entry. When the entries are latest first (isLatestFirst),
    // the buckets are runs of the filtered positions: they are found by bisection and `order` is
    // `filtered` itself, so grouping a large list costs neither a pass over it nor a copy of it.
    static Grouping grouping(const QList<HistoryEntry>& entries, const QList<qsizetype>* filtered, const QDateTime& now,
                             bool latestFirst);
    // Whether no entry was visited later than the one before it.
    static bool isLatestFirst(const QList<HistoryEntry>& entries, qsizetype from = 0, qsizetype to = -1);

    static bool showsAIResults(const QString& query, bool isSearching, bool hasResults, bool hasError);
    static Content content(bool showsAIResults, bool isLoading, bool hasEntries, bool hasLoadError, bool hasFilteredEntries);
    static AIPanel aiPanel(bool isSearching, bool hasResults);

    // "14:05" today, "Yesterday", "3d ago" within a week, else the month and day ("Mar 4").
    static QString visitTimeLabel(const QDateTime& date, const QDateTime& now, const QLocale& locale = QLocale());
    // "1 RESULT", "14 RESULTS".
    static QString resultCountLine(qsizetype count);
};

} // namespace cadrix
