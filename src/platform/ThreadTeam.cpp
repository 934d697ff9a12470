/*
 * join borrows pool threads that loop in help, running the stage of each new even generation;
 * release sets m_stop and waits until every started helper has left.
 */
#include "platform/ThreadTeam.h"

namespace cadrix {

void ThreadTeam::release() {
    std::unique_lock lock(m_mutex);
    m_stop.store(true);
    // Moving the generation by 2 wakes sleeping helpers without opening an odd stage; they then
    // see m_stop.
    m_generation.fetch_add(2);
    m_generation.notify_all();
    m_left.wait(lock, [this] { return m_alive == 0; });
}

void ThreadTeam::join(std::uint32_t generation) {
    const std::lock_guard lock(m_mutex);
    while (m_joined < m_helpers && !m_stop.load()) {
        const size_t worker = m_joined + 1;
        // Passing generation − 2 as seen makes the new helper take the just-opened stage; a pool
        // with no free thread ends the attempt.
        if (!m_pool.tryStart([this, worker, generation] { help(worker, generation - 2); }))
            return;
        ++m_joined;
        ++m_alive;
    }
}

void ThreadTeam::help(size_t worker, std::uint32_t seen) {
    for (;;) {
        // The next open stage (an even generation) or the end.
        std::uint32_t generation = 0;
        spin([&] {
            generation = m_generation.load(std::memory_order_acquire);
            return (generation != seen && generation % 2 == 0) || m_stop.load(std::memory_order_relaxed);
        });
        while ((generation == seen || generation % 2 != 0) && !m_stop.load()) {
            m_sleeping.fetch_add(1);
            m_generation.wait(generation);
            m_sleeping.fetch_sub(1);
            generation = m_generation.load(std::memory_order_acquire);
        }
        if (m_stop.load())
            break;
        seen = generation;
        m_inside.fetch_add(1);
        // Still open: this thread may read the stage until it leaves.
        if (m_generation.load() == generation)
            finish(take(worker));
        m_inside.fetch_sub(1);
    }
    const std::lock_guard lock(m_mutex);
    --m_alive;
    m_left.notify_all();
}

} // namespace cadrix
