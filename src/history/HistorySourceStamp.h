#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace cadrix {

// What a history load read, told apart without reading it: the database file found and its
// write-ahead log, each by device, inode, size and modification time to the nanosecond, and the
// local time zone the entry ids were made in. When a new stamp equals the stamp of the last
// load, a new load would read the same bytes and build the same entries.
struct HistorySourceStamp {
    struct File {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        qint64 modifiedSeconds = 0;
        long modifiedNanoseconds = 0;
        friend bool operator==(const File&, const File&) = default;
    };

    QString database;
    File databaseFile;
    File writeAheadLog;
    QByteArray timeZone;

    friend bool operator==(const HistorySourceStamp&, const HistorySourceStamp&) = default;

    // The stamp of `database` and its "-wal" now, of the files they name (a link is followed, as
    // the copy follows it).
    static HistorySourceStamp of(const QString& database);
};

} // namespace cadrix
