#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <atomic>
#include <thread>

namespace cadrix::test {

// Counts the JSON files written whole into one folder (a complete new file put in place of the old
// one, as every store writes), per file name, with the bytes each had when it landed. Linux
// (inotify).
class RenameWatch {
public:
    explicit RenameWatch(const QString& folder);
    ~RenameWatch();
    RenameWatch(const RenameWatch&) = delete;
    RenameWatch& operator=(const RenameWatch&) = delete;

    // Waits until the renames made so far are counted.
    void settle();
    // Forgets what was counted so far.
    void reset();
    QHash<QString, int> counts();
    qint64 bytes();

private:
    void run();

    const QString m_folder;
    const int m_fd;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_fences{0};
    QMutex m_mutex;
    QHash<QString, int> m_counts;
    qint64 m_bytes = 0;
    std::thread m_thread;
};

} // namespace cadrix::test
