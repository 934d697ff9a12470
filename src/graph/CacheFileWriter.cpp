#include "graph/CacheFileWriter.h"

#include "platform/JsonStore.h"

#include <QtConcurrent>

namespace cadrix {

CacheFileWriter::CacheFileWriter(QString path) : m_path(std::move(path)) {}

CacheFileWriter::~CacheFileWriter() { waitForIdle(); }

void CacheFileWriter::save(Write write) {
    QMutexLocker lock(&m_mutex);
    m_pending = std::move(write);
    if (m_running)
        return; // the running drain picks the newest copy up when its write is done
    m_running = true;
    m_future = QtConcurrent::run([this] { drain(); });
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

bool CacheFileWriter::isIdle() const {
    QMutexLocker lock(&m_mutex);
    return !m_running;
}

} // namespace cadrix
