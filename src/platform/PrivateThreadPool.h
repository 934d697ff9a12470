#pragma once

#include <QThread>
#include <QThreadPool>

namespace cadrix {

// A pool of the process's own for work that must not wait behind the global pool (which long
// layouts, builds and Qt's own paint engine share), or must not hold it. Made once by its owner,
// kept until the process ends.
inline QThreadPool* newPrivateThreadPool(int maxThreads, QThread::Priority priority = QThread::InheritPriority) {
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(maxThreads);
    pool->setThreadPriority(priority);
    return pool;
}

} // namespace cadrix
