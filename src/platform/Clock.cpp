#include "platform/Clock.h"

#include <QCoroTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <time.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#endif

namespace cadrix {

namespace {
Clock*& sharedOverride() {
    static Clock* clock = nullptr;
    return clock;
}
#ifdef Q_OS_LINUX
// Resumes the awaiting coroutine once the descriptor becomes readable. The resume is posted to the
// event loop, so the notifier is never destroyed inside its own signal.
struct ReadyOnce {
    QSocketNotifier* notifier;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, handle, connection] {
            QObject::disconnect(*connection);
            notifier->setEnabled(false);
            QTimer::singleShot(0, [handle] { handle.resume(); });
        });
    }
    void await_resume() const noexcept {}
};
#endif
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
#ifdef Q_OS_LINUX
    // A timer on the boot-time clock, which keeps counting while the machine is suspended, so a
    // poll that was due during the suspension fires right after wake-up.
    const int fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd >= 0) {
        const auto ms = std::max<qint64>(duration.count(), 1);
        itimerspec spec{};
        spec.it_value.tv_sec = time_t(ms / 1000);
        spec.it_value.tv_nsec = long(ms % 1000) * 1000000L;
        if (timerfd_settime(fd, 0, &spec, nullptr) == 0) {
            QSocketNotifier notifier(qintptr(fd), QSocketNotifier::Read);
            co_await ReadyOnce{&notifier};
            ::close(fd);
            co_return;
        }
        ::close(fd);
    }
#endif
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await timer;
}

} // namespace cadrix
