#pragma once

#include <QObject>

namespace cadrix {

// Announces that the machine is about to sleep and that it woke up again. The system instance
// listens to logind's PrepareForSleep signal on the system bus; without a bus it never announces
// anything. Tests make their own instance and emit the signals themselves. Main thread.
class SleepWakeMonitor : public QObject {
    Q_OBJECT
public:
    explicit SleepWakeMonitor(QObject* parent = nullptr) : QObject(parent) {}

    // The machine's monitor, created and connected to logind on first use.
    static SleepWakeMonitor& system();

signals:
    void willSleep();
    void didWake();

private slots:
    void prepareForSleep(bool sleeping);
};

} // namespace cadrix
