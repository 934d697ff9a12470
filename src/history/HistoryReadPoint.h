#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace cadrix {

// A fingerprint of a set of table rows: how many, and the sum (wrapping) of a digest of each row's
// columns that a read depends on. Any row added, removed or rewritten changes it, whatever the
// order of the rows.
struct RowTally {
    qint64 rows = 0;
    quint64 digest = 0;
    RowTally& operator+=(const RowTally& other) {
        rows += other.rows;
        digest += other.digest;
        return *this;
    }
    RowTally& operator-=(const RowTally& other) {
        rows -= other.rows;
        digest -= other.digest;
        return *this;
    }
    friend bool operator==(const RowTally&, const RowTally&) = default;
};

// The tallies of one day's visits (the days entries group by) and, where the layout keeps them, of
// the annotation rows of those visits.
// One row behind a day tally: the visit it counts for, its own row id and the visit's, its time as
// the column held it, and its digest (of the visit's page too, for a visit row).
struct TalliedRow {
    qint64 id = 0;       // the visit's id
    qint64 row = 0;      // the row's own row id (the visit's for a visit row)
    qint64 visitRow = 0; // the visit's row id
    quint64 digest = 0;
    qint64 time = 0;   // the time column: an integer, or a real number's bits
    bool realTime = false;
    bool integerId = true; // the id column held an integer
};

// The rows the day tallies were summed from: the visits from the first tallied day on, and their
// annotation rows, each in the order of their own row id.
struct TalliedRows {
    qint64 firstDayMSecs = 0;
    std::vector<TalliedRow> visits;
    std::vector<TalliedRow> annotations;
};

class DatabasePages;

struct DayTally {
    qint64 dayStartMSecs = 0;
    RowTally visits;
    RowTally annotations;
};

// Where a history read stood in its database, so that the next read of the same file can read only
// the days that changed since: the file it read (its path, inode and the time zone of the entry
// ids), the visits table's greatest id and row count, the 180-day window's cut-off as the
// statement wrote it, the latest visit of the entries, and what the page rows held.
struct HistoryReadPoint {
    QString database;
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray timeZone;
    qint64 greatestVisitId = 0;
    qint64 visitRows = 0;
    QByteArray windowCutoff;
    qint64 newestVisitMSecs = 0;
    // Per page row, in the order of its row id: the row id and a digest of its id, address, title
    // and hidden flag, for the layouts that keep titles or the flag on the page row (a page
    // retitled or hidden without a new visit shows in the next read); null for the others.
    std::shared_ptr<const std::vector<std::pair<qint64, size_t>>> pageDigests;
    // The visits (and annotation rows) per day of the last few days up to the day of the read; the
    // last element holds every later visit. A day whose tally moved since was rewritten (a
    // duration or title written later, an annotation added) and is read again.
    std::shared_ptr<const std::vector<DayTally>> days;
    // The visit with the greatest id.
    RowTally greatestVisit;
    // The rows behind `days`, and the pages of the kept copy read (none when it was not one): a
    // read of the same copy takes the rows of the pages that stayed as they were.
    std::shared_ptr<const TalliedRows> talliedRows;
    std::shared_ptr<const DatabasePages> pages;
};

} // namespace cadrix
