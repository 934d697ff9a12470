#include "app/LiveStartupServices.h"

#include "app/standins/RecommendationGraphService.h"
#include "app/standins/ReminderService.h"
#include "history/BrowserHistoryService.h"
#include "history/PermissionManager.h"

namespace cadrix {

LiveStartupServices::LiveStartupServices(BrowserHistoryService& historyService, PermissionManager& permissionManager)
    : m_history(historyService), m_permissions(permissionManager) {}

void LiveStartupServices::startReminders() { ReminderService::shared().startReminders(); }

bool LiveStartupServices::hasFullDiskAccess() { return m_permissions.hasFullDiskAccess(); }

QCoro::Task<void> LiveStartupServices::loadOnStart() { return m_history.loadOnStart(); }

void LiveStartupServices::startPolling() { m_history.startPolling(); }

void LiveStartupServices::observeBrowserChanges() { m_history.observeBrowserChanges(); }

void LiveStartupServices::startGraphScheduling() {
    RecommendationGraphService& graph = RecommendationGraphService::shared();
    graph.historyServiceRef = &m_history;
    graph.start(m_history);
    graph.observeWakeAndSleep(m_history);
    graph.startEntryPolling(m_history);
}

} // namespace cadrix
