#include "app/LiveStartupServices.h"

#include "app/ServiceHandover.h"
#include "notifications/ReminderService.h"
#include "graph/AITopicService.h"
#include "graph/RecommendationGraphService.h"
#include "history/BrowserHistoryService.h"
#include "history/PermissionManager.h"

namespace cadrix {

LiveStartupServices::LiveStartupServices(BrowserHistoryService& historyService, PermissionManager& permissionManager)
    : m_history(historyService), m_permissions(permissionManager) {
    // The graph builds hand their nodes to the application's suggestion and reminder services.
    GraphBuildHandover::install(&ServiceHandover::shared());
}

void LiveStartupServices::startReminders() { ReminderService::shared().startReminders(); }

bool LiveStartupServices::hasFullDiskAccess() { return m_permissions.hasFullDiskAccess(); }

QCoro::Task<void> LiveStartupServices::loadOnStart() { return m_history.loadOnStart(); }

void LiveStartupServices::startPolling() { m_history.startPolling(); }

void LiveStartupServices::observeBrowserChanges() {
    m_history.observeBrowserChanges();
    // A real browser switch also makes the topic service load that browser's caches and the graph
    // service announce a change; each runs on its own turn of the event loop, unawaited.
    if (!m_switchWired) {
        m_switchWired = true;
        QObject::connect(
            &m_history, &BrowserHistoryService::browserSwitched, &AITopicService::shared(),
            [](BrowserKind browser) { AITopicService::shared().reloadForBrowser(browser); }, Qt::QueuedConnection);
        QObject::connect(
            &m_history, &BrowserHistoryService::browserSwitched, &RecommendationGraphService::shared(),
            [] { emit RecommendationGraphService::shared().changed(); }, Qt::QueuedConnection);
    }
}

void LiveStartupServices::startGraphScheduling() {
    RecommendationGraphService& graph = RecommendationGraphService::shared();
    graph.historyServiceRef = &m_history;
    graph.start(m_history);
    graph.observeWakeAndSleep(m_history);
    graph.startEntryPolling(m_history);
}

} // namespace cadrix
