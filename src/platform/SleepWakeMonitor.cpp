/*
 * Creates the system monitor once, on first call, and routes logind's PrepareForSleep(bool) from
 * the system bus into willSleep (true) or didWake (false).
 */
#include "platform/SleepWakeMonitor.h"

#include <QDBusConnection>

namespace cadrix {

SleepWakeMonitor& SleepWakeMonitor::system() {
    static SleepWakeMonitor* monitor = [] {
        auto* created = new SleepWakeMonitor;
        QDBusConnection bus = QDBusConnection::systemBus();
        // With no bus the monitor is still returned, but nothing is connected to prepareForSleep,
        // so it never announces.
        if (bus.isConnected())
            bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), created,
                        SLOT(prepareForSleep(bool)));
        return created;
    }();
    return *monitor;
}

void SleepWakeMonitor::prepareForSleep(bool sleeping) {
    if (sleeping)
        emit willSleep();
    else
        emit didWake();
}

} // namespace cadrix
