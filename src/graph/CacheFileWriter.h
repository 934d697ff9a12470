#pragma once

#include <QByteArray>
#include <QFuture>
#include <QMutex>
#include <QString>
#include <functional>

class QIODevice;

namespace cadrix {

// Writes one cache file in the background, whole and atomically. Saves of the file never overlap:
// a save made while another is being written waits for it, and a newer save replaces one that is
// still waiting, so an older copy can never land on disk after a newer one. Encoding runs on the
// writing thread as well, straight into the file. Errors are printed by the write and otherwise
// ignored.
//
// Every cache file is written by one thread of the caches' own, one file after another: a write
// waits for the disk (the file is synced before it replaces the old one), and that wait holds
// neither Qt's global pool, which the builds, the layouts and Qt's paint engine share, nor the
// stores' writer, which the settings and small stores wait for.
class CacheFileWriter {
public:
    explicit CacheFileWriter(QString path);
    // Waits for the writes under way.
    ~CacheFileWriter();
    CacheFileWriter(const CacheFileWriter&) = delete;
    CacheFileWriter& operator=(const CacheFileWriter&) = delete;

    const QString& path() const { return m_path; }

    // Queues `write` (run on a worker thread with the open file; it must own copies of what it
    // writes, and returns false when a write failed) and returns.
    using Write = std::function<bool(QIODevice&)>;
    void save(Write write);
    // The file on disk could not be decoded: keep it as "<name>.corrupt" before the next write.
    void setAsideBeforeNextWrite();
    // Blocks until every queued save is on disk.
    void waitForIdle();
    bool isIdle() const;
    // Whether the last write that ended failed (the file on disk is older than its last save).
    bool lastWriteFailed() const;

    // Runs `work` on the cache files' thread once every write asked for so far, of any file, has
    // ended; returns at once.
    static QFuture<void> afterWrites(std::function<void()> work);

private:
    void drain();

    const QString m_path;
    mutable QMutex m_mutex;
    Write m_pending;
    bool m_running = false;
    bool m_setAside = false;
    bool m_lastWriteFailed = false;
    QFuture<void> m_future;
};

} // namespace cadrix
