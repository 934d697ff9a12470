#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;
#include <functional>
#include <optional>

namespace cadrix {

// One JSON file owned by one service: read once, written whole and atomically after each change.
// Write errors are printed and otherwise ignored. A file that exists but cannot be decoded is not
// destroyed silently: the load moves it aside as "<name>.corrupt" and prints one line, and the
// store says so (keptAsideAtLoad) for the service to tell the user. Something other than a
// regular file in the store's place (a named pipe) is never opened for reading: it counts as
// missing, with one line. Files are written readable by the user alone.
class JsonStore {
public:
    explicit JsonStore(QString filePath);

    const QString& filePath() const { return m_path; }

    // Reads the file and hands its bytes to `decode`. Returns nullopt when the file is missing or
    // unreadable, or when `decode` fails; in the last case the file is set aside at once.
    template <typename T>
    std::optional<T> load(const std::function<std::optional<T>(const QByteArray&)>& decode) {
        const std::optional<QByteArray> bytes = readBytes();
        if (!bytes)
            return std::nullopt;
        std::optional<T> value = decode(*bytes);
        if (!value)
            markUndecodable();
        return value;
    }

    std::optional<QByteArray> readBytes() const;
    void markUndecodable();
    bool isMarkedUndecodable() const { return m_undecodable; }
    // A load found the file undecodable and kept it as "<name>.corrupt"; stays true for the store's life.
    bool keptAsideAtLoad() const { return m_keptAside; }

    // Writes `bytes` as the whole file. Returns false (after printing a line) when it fails.
    bool save(const QByteArray& bytes);
    // The same write on the stores' writer thread, returning at once: the disk's wait stays off the
    // caller's thread. Background saves are written one after another in the order they were asked
    // for; a read of any store, and the end of the application, first wait for those asked before.
    void saveInBackground(const QByteArray& bytes);
    // Waits until every background save asked for so far is on disk (or has failed).
    static void waitForBackgroundSaves();

    // The same write as save(), usable from a worker thread (it touches no store state).
    static bool writeFile(const QString& path, const QByteArray& bytes);
    // The same, the content handed to the open file by `write` piece by piece (no copy of the
    // whole file in memory); `write` returns false when a write failed.
    static bool writeFile(const QString& path, const std::function<bool(QIODevice&)>& write);
    // Moves an undecodable file aside as "<path>.corrupt", replacing an older one.
    static void setAside(const QString& path);

private:
    QString m_path;
    bool m_undecodable = false;
    bool m_keptAside = false;
};

} // namespace cadrix
