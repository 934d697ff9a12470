/*
 * Tests for ThreadTeam running batches of items on a private thread pool. Each run covers every
 * item exactly once, with worker numbers below the team size and each number on one thread within
 * a stage. An exception from an item reaches the caller while the team stays usable. Each test
 * destroys the team before waiting for and deleting its pool.
 */
#include "platform/PrivateThreadPool.h"
#include "platform/ThreadTeam.h"

#include <QtTest>
#include <atomic>
#include <new>
#include <thread>
#include <vector>

using namespace cadrix;

class TestThreadTeam : public QObject {
    Q_OBJECT
private slots:
    // Stage after stage, every item runs once, and a worker number names one thread within a stage
    // (its scratch space is never shared), whether helpers come or not.
    void everyItemRunsOnceAndAWorkerIsOneThread_data() {
        QTest::addColumn<int>("workers");
        QTest::addColumn<int>("poolThreads");
        // Rows cover a pool larger than the team, four workers on a one-thread pool, and a
        // one-worker team.
        QTest::newRow("helpers") << 4 << 6;
        QTest::newRow("a pool with fewer threads than helpers") << 4 << 1;
        QTest::newRow("no helper") << 1 << 4;
    }
    void everyItemRunsOnceAndAWorkerIsOneThread() {
        QFETCH(int, workers);
        QFETCH(int, poolThreads);
        QThreadPool* pool = newPrivateThreadPool(poolThreads);
        {
            ThreadTeam team(size_t(workers), *pool);
            constexpr size_t kItems = 997;
            for (int stage = 0; stage < 200; ++stage) {
                // threadOf is rebuilt each stage, so a worker number may move to another thread
                // between stages.
                std::vector<std::atomic<int>> runs(kItems);
                std::vector<std::atomic<std::thread::id>> threadOf(static_cast<size_t>(workers));
                std::atomic<bool> shared{false};
                std::atomic<bool> outOfRange{false};
                team.run(kItems, [&](size_t item, size_t worker) {
                    if (worker >= size_t(workers)) {
                        outOfRange = true;
                        return;
                    }
                    runs[item].fetch_add(1);
                    std::thread::id none;
                    const std::thread::id self = std::this_thread::get_id();
                    // The first thread to use a worker slot claims it by swapping out the empty
                    // id; a later claim from another thread marks sharing.
                    if (!threadOf[worker].compare_exchange_strong(none, self) && none != self)
                        shared = true;
                });
                QVERIFY(!outOfRange);
                QVERIFY(!shared);
                for (size_t i = 0; i < kItems; ++i)
                    QCOMPARE(runs[i].load(), 1);
            }
        }
        pool->waitForDone();
        delete pool;
    }

    // An item that fails ends its stage and the caller gets the failure; the next stage runs whole.
    void aFailingItemEndsItsStageAndTheTeamGoesOn() {
        QThreadPool* pool = newPrivateThreadPool(3);
        {
            ThreadTeam team(4, *pool);
            std::atomic<int> ran{0};
            // Item 5 throws and run rethrows bad_alloc. ran is not checked, since how many other
            // items ran is not fixed.
            QVERIFY_THROWS_EXCEPTION(std::bad_alloc, team.run(10000, [&](size_t item, size_t) {
                if (item == 5)
                    throw std::bad_alloc();
                ran.fetch_add(1);
            }));

            std::atomic<int> next{0};
            team.run(500, [&](size_t, size_t) { next.fetch_add(1); });
            // The next stage still runs all 500 items.
            QCOMPARE(next.load(), 500);
        }
        pool->waitForDone();
        delete pool;
    }
};

QTEST_GUILESS_MAIN(TestThreadTeam)
#include "tst_threadteam.moc"
