#pragma once

#include <QCoroTask>

namespace cadrix {

// What the start-up asks of the local services, one call each, in the order it uses them (the
// backend and analytics it reaches directly). The application wires the real services
// (LiveStartupServices); tests put a recorder here.
class StartupServices {
public:
    virtual ~StartupServices() = default;

    // Reminders: load the pending ones and watch activation and wake (runs once per process).
    virtual void startReminders() = 0;

    virtual bool hasFullDiskAccess() = 0;

    // The history pipeline: the first load, the 30-second reload loop, the watch on the browser
    // choice, then the graph scheduling handed the history service.
    virtual QCoro::Task<void> loadOnStart() = 0;
    virtual void startPolling() = 0;
    virtual void observeBrowserChanges() = 0;
    virtual void startGraphScheduling() = 0;
};

} // namespace cadrix
