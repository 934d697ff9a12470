#include "platform/PrivateThreadPool.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <vector>

namespace cadrix {

namespace {

struct BackgroundThreads {
    QMutex mutex;
    std::vector<void (*)()> threads;
    // A pool deleted after all (as a test may) drops out.
    std::vector<QPointer<QThreadPool>> pools;     // PoolEnd::withTheWork, in the order made
    std::vector<QPointer<QThreadPool>> lastPools; // PoolEnd::last
};

std::atomic<bool> stopping{false};

// Kept until the process ends, as the pools are.
BackgroundThreads& backgroundThreads() {
    static auto* const all = new BackgroundThreads;
    return *all;
}

// Every application object waits for the work when it goes, before its own end (and, with the
// widgets' application, before its windows go).
void waitAtTheEndOfTheApplication() { qAddPostRoutine(stopBackgroundThreads); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(waitAtTheEndOfTheApplication)

QThreadPool* newPrivateThreadPool(int maxThreads, QThread::Priority priority, PoolEnd end) {
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(maxThreads);
    pool->setThreadPriority(priority);
    BackgroundThreads& all = backgroundThreads();
    const QMutexLocker lock(&all.mutex);
    (end == PoolEnd::last ? all.lastPools : all.pools).push_back(pool);
    return pool;
}

void stopWithTheBackgroundThreads(void (*stop)()) {
    BackgroundThreads& all = backgroundThreads();
    const QMutexLocker lock(&all.mutex);
    if (std::find(all.threads.begin(), all.threads.end(), stop) == all.threads.end())
        all.threads.push_back(stop);
}

void stopBackgroundThreads() {
    BackgroundThreads& all = backgroundThreads();
    std::vector<void (*)()> threads;
    std::vector<QPointer<QThreadPool>> pools;
    {
        const QMutexLocker lock(&all.mutex);
        threads = all.threads;
        pools = all.pools;
        pools.push_back(QThreadPool::globalInstance());
        pools.insert(pools.end(), all.lastPools.begin(), all.lastPools.end());
    }
    stopping.store(true);
    for (void (*stop)() : threads)
        stop();
    // Until one round finds every pool without work: the work waited for may have given more to a
    // pool passed before (a cache file's write hands its end to the global pool).
    for (bool idle = false; !idle;) {
        idle = true;
        for (const QPointer<QThreadPool>& pool : pools) {
            if (pool && !pool->waitForDone(0)) {
                idle = false;
                pool->waitForDone();
            }
        }
    }
    stopping.store(false);
}

bool backgroundThreadsStopping() { return stopping.load(std::memory_order_relaxed); }

} // namespace cadrix
