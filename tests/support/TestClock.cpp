/*
 * Drives time by hand for tests. The wall time is a fixed origin plus an elapsed counter that only
 * advance moves. sleep parks the calling coroutine in a list with a deadline and a start number.
 * advance resumes the parked coroutines whose deadlines fall within the step, earliest first, and
 * breaks ties by the order in which they started.
 */
#include "TestClock.h"

#include <algorithm>

namespace cadrix::test {

TestClock::TestClock(QDateTime start) : m_wallOrigin(std::move(start)) {}

QDateTime TestClock::now() const {
    return m_wallOrigin.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(m_elapsed).count());
}

std::chrono::nanoseconds TestClock::continuousNow() const { return m_elapsed; }

QCoro::Task<void> TestClock::sleep(std::chrono::milliseconds duration) {
    // A negative duration is clamped to zero, so no deadline lies in the past. Because await_ready
    // is false, even a zero sleep stays suspended until the next advance.
    co_await Awaiter{this, m_elapsed + std::max(duration, std::chrono::milliseconds(0))};
}

void TestClock::advance(std::chrono::milliseconds step) {
    const std::chrono::nanoseconds target = m_elapsed + step;
    // The list is searched again after each resume, because a resumed coroutine may start a new
    // sleep that also falls within this step. For example, with a 100 ms step, a sleeper woken at
    // 30 ms that sleeps 50 ms more is resumed again at 80 ms.
    for (;;) {
        auto due = std::min_element(m_sleepers.begin(), m_sleepers.end(), [](const Sleeper& a, const Sleeper& b) {
            return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
        });
        if (due == m_sleepers.end() || due->deadline > target)
            break;
        const Sleeper sleeper = *due;
        m_sleepers.erase(due);
        // Time is set to the sleeper's deadline before it resumes, so its own time reads show that
        // deadline; max keeps time from running backwards.
        m_elapsed = std::max(m_elapsed, sleeper.deadline);
        sleeper.handle.resume();
    }
    m_elapsed = target;
}

void TestClock::setWallTime(const QDateTime& time) {
    // The origin is shifted back by the elapsed time, so now() returns exactly `time` while
    // continuousNow() is left unchanged.
    m_wallOrigin = time.addMSecs(-std::chrono::duration_cast<std::chrono::milliseconds>(m_elapsed).count());
}

} // namespace cadrix::test
