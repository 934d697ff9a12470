#include "graph/CacheFileWriter.h"

#include "platform/JsonStore.h"
#include "platform/PrivateThreadPool.h"

#include <QtConcurrent>

namespace cadrix {

namespace {
// One thread: the writes queue in the order asked for, and a file's write never waits behind a
// thread that itself waits for a write.
QThreadPool& cacheWriterPool() {
    static QThreadPool* const pool = newPrivateThreadPool(1);
    return *pool;
}
} // namespace

CacheFileWriter::CacheFileWriter(QString path) : m_path(std::move(path)) {}

CacheFileWriter::~CacheFileWriter() { waitForIdle(); }

void CacheFileWriter::save(Write write) {
    QMutexLocker lock(&m_mutex);
    m_pending = std::move(write);
    if (m_running)
        return; // the running drain picks the newest copy up when its write is done
    m_running = true;
    m_future = QtConcurrent::run(&cacheWriterPool(), [this] { drain(); });
}

void CacheFileWriter::setAsideBeforeNextWrite() {
    QMutexLocker lock(&m_mutex);
    m_setAside = true;
}

void CacheFileWriter::drain() {
    for (;;) {
        Write write;
        bool setAside = false;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_pending) {
                m_running = false;
                return;
            }
            write = std::exchange(m_pending, nullptr);
            setAside = std::exchange(m_setAside, false);
        }
        if (setAside)
            JsonStore::setAside(m_path);
        const bool written = JsonStore::writeFile(m_path, write);
        write = nullptr; // release the copy on this thread, before the next round
        QMutexLocker lock(&m_mutex);
        m_lastWriteFailed = !written;
    }
}

void CacheFileWriter::waitForIdle() {
    for (;;) {
        QFuture<void> future;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_running)
                return;
            future = m_future;
        }
        future.waitForFinished();
    }
}

bool CacheFileWriter::lastWriteFailed() const {
    QMutexLocker lock(&m_mutex);
    return m_lastWriteFailed;
}

QFuture<void> CacheFileWriter::afterWrites(std::function<void()> work) {
    return QtConcurrent::run(&cacheWriterPool(), std::move(work));
}

bool CacheFileWriter::isIdle() const {
    QMutexLocker lock(&m_mutex);
    return !m_running;
}

} // namespace cadrix
