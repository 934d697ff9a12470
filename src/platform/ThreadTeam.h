#pragma once

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>

namespace cadrix {

// A team of threads that runs the stages of a long computation (the force layout's simulation), one
// after the other: this thread and up to workers − 1 helpers, threads of the given pool that are
// free. The items of a stage are
// handed out one at a time to whichever thread asks next, and this thread takes them too, so it
// waits only for items that another thread has started: on a machine whose cores are all busy a
// helper that starts late finds nothing left and the work is done here.
//
// The helpers stay for the whole computation. Between stages (the stages of an iteration follow each
// other within microseconds) a helper waits awake for a moment, without a lock, for the generation
// that opens the next stage, then asleep on it, so that a machine whose cores are taken loses no
// more than the moment.
class ThreadTeam {
public:
    // `helpers`: the pool the helpers come from, kept by its owner for as long as the team lives.
    ThreadTeam(size_t workers, QThreadPool& helpers) : m_helpers(std::max<size_t>(workers, 1) - 1), m_pool(helpers) {}
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;
    ~ThreadTeam() { release(); }

    // Calls work(item, worker) for the items 0 to count − 1 and returns when all are done. `worker`
    // (below `workers`) is the same for every item that one thread takes in a stage, and no two
    // threads share it: it names the thread's scratch space.
    template<typename Work>
    void run(size_t count, Work&& work) {
        if (count <= 1 || m_helpers == 0 || QThreadPool::globalInstance()->maxThreadCount() <= 1) {
            for (size_t i = 0; i < count; ++i)
                work(i, 0);
            return;
        }
        // The last stage is closed; no helper still looks at it.
        const std::uint32_t generation = m_generation.load(std::memory_order_relaxed);
        m_generation.store(generation + 1);
        while (!spin([this] { return m_inside.load() == 0; }))
            std::this_thread::yield();
        m_call = [](void* work, size_t item, size_t worker) { (*static_cast<std::remove_reference_t<Work>*>(work))(item, worker); };
        m_work = &work;
        m_count = count;
        m_next.store(0, std::memory_order_relaxed);
        m_unfinished.store(std::uint32_t(count), std::memory_order_relaxed);
        m_generation.store(generation + 2);
        if (m_sleeping.load() > 0)
            m_generation.notify_all();
        if (m_joined < m_helpers)
            join(generation + 2);
        finish(take(0));
        spin([this] { return m_unfinished.load(std::memory_order_acquire) == 0; });
        for (std::uint32_t left; (left = m_unfinished.load(std::memory_order_acquire)) != 0;)
            m_unfinished.wait(left, std::memory_order_acquire);
        if (m_failed.load(std::memory_order_acquire)) {
            // The stage is given up; the caller learns why.
            std::exception_ptr failure;
            std::swap(failure, m_failure);
            m_failed.store(false, std::memory_order_relaxed);
            std::rethrow_exception(failure);
        }
    }

    // Hands the helpers back to their pool: no stage follows.
    void release();

private:
    // How long a thread waits awake: a helper between stages, and this thread at the end of a stage.
    static constexpr auto kAwake = std::chrono::microseconds(200);

    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }
    // Waits awake until `ready`, for kAwake at most; returns whether it is.
    template<typename Ready>
    static bool spin(Ready ready) {
        const auto until = std::chrono::steady_clock::now() + kAwake;
        for (;;) {
            for (int i = 0; i < 32; ++i) {
                if (ready())
                    return true;
                pause();
            }
            if (std::chrono::steady_clock::now() >= until)
                return ready();
        }
    }

    // Starts helpers until the team has them all or the pool has no thread free; the next stage tries
    // again.
    void join(std::uint32_t generation);

    // Takes items until none is left; returns how many it took. An item that fails (out of memory)
    // ends the stage: the items not yet taken are dropped, and the failure goes to the caller.
    size_t take(size_t worker) {
        size_t ran = 0;
        for (size_t i; (i = m_next.fetch_add(1)) < m_count;) {
            ++ran;
            try {
                m_call(m_work, i, worker);
            } catch (...) {
                const std::lock_guard lock(m_failureMutex);
                if (!m_failed.load(std::memory_order_relaxed)) {
                    m_failure = std::current_exception();
                    m_failed.store(true, std::memory_order_release);
                }
                // Every item not yet taken counts as done.
                const size_t taken = std::min(m_next.exchange(m_count), m_count);
                ran += m_count - taken;
            }
        }
        return ran;
    }

    // Counts items done; the last wakes this thread if it sleeps.
    void finish(size_t ran) {
        if (ran > 0 && m_unfinished.fetch_sub(std::uint32_t(ran), std::memory_order_acq_rel) == ran)
            m_unfinished.notify_one();
    }

    void help(size_t worker, std::uint32_t seen);

    const size_t m_helpers;
    QThreadPool& m_pool;
    // The stage: odd while it is being set up, even while its items are handed out.
    std::atomic<std::uint32_t> m_generation{0};
    void (*m_call)(void*, size_t, size_t) = nullptr;
    void* m_work = nullptr;
    size_t m_count = 0;
    alignas(64) std::atomic<size_t> m_next{0};
    alignas(64) std::atomic<std::uint32_t> m_unfinished{0};
    alignas(64) std::atomic<size_t> m_inside{0}; // helpers that may read the stage
    std::atomic<size_t> m_sleeping{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::mutex m_failureMutex;
    std::exception_ptr m_failure;
    // Under the lock:
    std::mutex m_mutex;
    std::condition_variable m_left;
    size_t m_joined = 0; // helpers started
    size_t m_alive = 0;  // helpers not yet gone
};

} // namespace cadrix
