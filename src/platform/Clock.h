#pragma once

#include <QDateTime>
#include <QCoroTask>
#include <chrono>

namespace cadrix {

// Wall time, a monotonic continuous clock (keeps counting while the machine sleeps) and an
// awaitable sleep on it. Services with waits, cooldowns or polls take a Clock so tests can run
// hours of timers in milliseconds.
class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;
    // Time on the continuous clock since an arbitrary origin.
    virtual std::chrono::nanoseconds continuousNow() const = 0;
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration) = 0;

    // The clock services use unless one is injected. Tests may replace it; passing nullptr
    // restores the system clock.
    static Clock& shared();
    static void setShared(Clock* clock);
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    std::chrono::nanoseconds continuousNow() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override;
};

} // namespace cadrix
