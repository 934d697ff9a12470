#include "RenameWatch.h"

#include <QFile>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cadrix::test {

RenameWatch::RenameWatch(const QString& folder) : m_folder(folder), m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CREATE);
    m_thread = std::thread([this] { run(); });
}

RenameWatch::~RenameWatch() {
    m_stop = true;
    m_thread.join();
    close(m_fd);
}

namespace {
const char* const kFence = ".rename-watch-fence";
}

// A rename of our own goes last: once it is counted, so is every rename before it.
void RenameWatch::settle() {
    const QString fence = m_folder + QLatin1Char('/') + QLatin1String(kFence);
    const int seen = m_fences;
    QFile file(fence + QStringLiteral(".tmp"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.close();
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(fence).constData()) != 0)
        return;
    for (int waited = 0; m_fences == seen && waited < 10000; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QFile::remove(fence);
}

void RenameWatch::reset() {
    settle();
    QMutexLocker lock(&m_mutex);
    m_counts.clear();
    m_bytes = 0;
}

QHash<QString, int> RenameWatch::counts() {
    QMutexLocker lock(&m_mutex);
    return m_counts;
}

qint64 RenameWatch::bytes() {
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

void RenameWatch::run() {
    alignas(inotify_event) char buffer[64 * 1024];
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (!event->len)
                continue;
            const QString name = QFile::decodeName(event->name);
            if (name == QLatin1String(kFence)) {
                ++m_fences;
                continue;
            }
            // A file written whole lands by a rename over the old one, or, the first time, by a
            // link of its unnamed temporary file: either way under its own name. Temporary names
            // carry a suffix after ".json".
            if (!name.endsWith(QLatin1String(".json")))
                continue;
            struct stat info {};
            const bool found = ::stat(QFile::encodeName(m_folder + QLatin1Char('/') + name).constData(), &info) == 0;
            QMutexLocker lock(&m_mutex);
            ++m_counts[name];
            m_bytes += found ? qint64(info.st_size) : 0;
        }
    }
}

} // namespace cadrix::test
