#pragma once

#include "platform/Clock.h"

#include <coroutine>
#include <vector>

namespace cadrix::test {

// A clock whose time moves only when the test says so. Pending sleeps resume in the order of
// their deadlines (ties in the order they started) as advance() passes them; time reads inside a
// resumed sleeper show that sleeper's deadline.
class TestClock final : public Clock {
public:
    explicit TestClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC));

    QDateTime now() const override;
    std::chrono::nanoseconds continuousNow() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override;

    // Moves time forward by `step`, resuming every sleep whose deadline falls within it.
    void advance(std::chrono::milliseconds step);
    // Sets the wall time without touching the continuous clock (a user changing the date).
    void setWallTime(const QDateTime& time);
    int pendingSleeps() const { return int(m_sleepers.size()); }

private:
    struct Sleeper {
        std::chrono::nanoseconds deadline;
        quint64 order;
        std::coroutine_handle<> handle;
    };
    struct Awaiter {
        TestClock* clock;
        std::chrono::nanoseconds deadline;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { clock->m_sleepers.push_back({deadline, clock->m_order++, h}); }
        void await_resume() const noexcept {}
    };

    QDateTime m_wallOrigin;
    std::chrono::nanoseconds m_elapsed{0};
    quint64 m_order = 0;
    std::vector<Sleeper> m_sleepers;
};

} // namespace cadrix::test
