#include "platform/Clock.h"

#include <QCoroTimer>
#include <QTimer>
#include <time.h>

namespace cadrix {

namespace {
Clock*& sharedOverride() {
    static Clock* clock = nullptr;
    return clock;
}
} // namespace

Clock& Clock::shared() {
    static SystemClock system;
    Clock* c = sharedOverride();
    return c ? *c : system;
}

void Clock::setShared(Clock* clock) { sharedOverride() = clock; }

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }

std::chrono::nanoseconds SystemClock::continuousNow() const {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

QCoro::Task<void> SystemClock::sleep(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await timer;
}

} // namespace cadrix
