#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace cadrix {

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
    // Per page row, in the order of its id: the id and a digest of its address, title and hidden
    // flag, for the layouts that keep titles or the flag on the page row (a page retitled or hidden
    // without a new visit shows in the next read); null for the others.
    std::shared_ptr<const std::vector<std::pair<qint64, size_t>>> pageDigests;
};

} // namespace cadrix
