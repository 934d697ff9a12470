#include "history/HistorySourceStamp.h"

#include <QFile>
#include <QTimeZone>
#include <sys/stat.h>

namespace cadrix {

namespace {
HistorySourceStamp::File stampOf(const QString& path) {
    struct stat info {};
    HistorySourceStamp::File file;
    // The file the load reads: a link is followed, so a new visit in the file it points to shows.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return file;
    file.exists = true;
    file.device = info.st_dev;
    file.inode = info.st_ino;
    file.size = info.st_size;
    file.modifiedSeconds = info.st_mtim.tv_sec;
    file.modifiedNanoseconds = info.st_mtim.tv_nsec;
    return file;
}
} // namespace

HistorySourceStamp HistorySourceStamp::of(const QString& database) {
    HistorySourceStamp stamp;
    stamp.database = database;
    stamp.databaseFile = stampOf(database);
    stamp.writeAheadLog = stampOf(database + QStringLiteral("-wal"));
    stamp.timeZone = QTimeZone::systemTimeZoneId();
    return stamp;
}

} // namespace cadrix
