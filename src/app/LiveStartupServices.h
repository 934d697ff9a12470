#pragma once

#include "app/StartupServices.h"

namespace cadrix {

class BrowserHistoryService;
class PermissionManager;

// The start-up's calls wired to the application's services: the reminders, the permission manager,
// the history service and the graph scheduling.
class LiveStartupServices final : public StartupServices {
public:
    LiveStartupServices(BrowserHistoryService& historyService, PermissionManager& permissionManager);

    void startReminders() override;
    bool hasFullDiskAccess() override;
    QCoro::Task<void> loadOnStart() override;
    void startPolling() override;
    void observeBrowserChanges() override;
    void startGraphScheduling() override;

private:
    BrowserHistoryService& m_history;
    PermissionManager& m_permissions;
    bool m_switchWired = false;
};

} // namespace cadrix
