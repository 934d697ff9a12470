#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace cadrix {

// What the start-up asks of the rest of the system, one call each, in the order it uses them. The
// application wires the real services (LiveStartupServices); tests put a recorder here.
class StartupServices {
public:
    virtual ~StartupServices() = default;

    // Reminders: load the pending ones and watch activation and wake (runs once per process).
    virtual void startReminders() = 0;

    // Backend: neither call fails to its caller; failures are logged where they happen.
    virtual QCoro::Task<void> signInAnonymously() = 0;
    virtual QCoro::Task<void> fetchAppConfig() = 0;
    virtual std::optional<QString> configValue(const QString& key) = 0;
    virtual QCoro::Task<std::optional<QString>> currentUserID() = 0;

    // Analytics.
    virtual bool isRunningInPreviews() = 0;
    virtual void setupAnalytics(const QString& apiKey) = 0;
    virtual void identify(const QString& distinctId) = 0;
    virtual void capture(const QString& event) = 0;

    virtual bool hasFullDiskAccess() = 0;

    // The history pipeline: the first load, the 30-second reload loop, the watch on the browser
    // choice, then the graph scheduling handed the history service.
    virtual QCoro::Task<void> loadOnStart() = 0;
    virtual void startPolling() = 0;
    virtual void observeBrowserChanges() = 0;
    virtual void startGraphScheduling() = 0;
};

} // namespace cadrix
