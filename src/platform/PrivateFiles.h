#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QIODevice;

namespace cadrix {

// What reading one of our files found.
struct FileRead {
    enum class Status {
        read,       // `bytes` holds the whole file
        missing,    // nothing at the path (a link whose target is gone is `failed`)
        notRegular, // a named pipe, a device, a socket or a folder: not read
        failed,     // it could not be opened or read (`error`)
    };
    Status status = Status::missing;
    QByteArray bytes;
    QString error;
};

// Reads the regular file at `path` whole. The path is opened without waiting, so a named pipe or
// a device in a store's place never blocks, and its type is checked before a byte is read.
FileRead readRegularFile(const QString& path);

// Writes the file at `path` whole and atomically, readable by the user alone from the first byte:
// `write` fills a temporary file beside it (returning false when a write failed), which replaces
// the file only once every byte is on disk. Any failure (a full disk, a file-size limit, a folder
// that cannot be written) leaves the old file as it was and returns the cause in the system's
// words; nullopt on success. Usable from any thread.
std::optional<QString> writeFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write);

// Whether something other than a regular file sits at `path` (a symbolic link counts by its target).
bool isNonRegularFile(const QString& path);

// Creates `folder` (and its parents) when it is missing; the folder itself is made 0700.
void makePrivateFolder(const QString& folder);

// The application's data and config folders ("Cadrix" under each), for the start-up care below.
QString configFolder();
// The application's cache folder ("Cadrix" under the XDG cache folder): on disk, for files that
// are made again when missing.
QString cacheFolder();

// Start-up care of a folder of ours: creates it, tightens it to 0700 and every regular file in it
// to 0600 where an older run left them wider, and removes the temporary copies an atomic save
// leaves behind when the process is killed between writing and renaming it
// ("<name>.json.XXXXXX" and the like). Returns the number of leftovers removed.
int preparePrivateFolder(const QString& folder);

} // namespace cadrix
