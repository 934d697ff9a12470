#include "app/AppStartup.h"

#include "app/StartupServices.h"
#include "backend/PostHogService.h"
#include "backend/SupabaseService.h"
#include "models/BrowserKind.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QPointer>

namespace cadrix {

AppStartup::AppStartup(StartupServices& services, SupabaseService& backend, PostHogService& analytics, QObject* parent)
    : QObject(parent), m_services(services), m_backend(backend), m_analytics(analytics) {}

void AppStartup::startServices() {
    if (m_servicesStarted)
        return;
    m_servicesStarted = true;

    m_services.startReminders();
    migrateBrowserChoice();
    m_pipelineObserver = NotificationCenter::shared().observe(QString::fromLatin1(startHistoryPipelineNotification), this,
                                                              [this](const QVariantMap&) { startHistoryPipeline(); });
    launchTask();
}

void AppStartup::migrateBrowserChoice() {
    UserDefaults& defaults = UserDefaults::shared();
    if (defaults.boolValue(QStringLiteral("hasCompletedOnboarding")) && !defaults.boolValue(QStringLiteral("hasSelectedBrowser"))) {
        defaults.setString(QStringLiteral("selectedBrowser"), QStringLiteral("chrome"));
        defaults.setBool(QStringLiteral("hasSelectedBrowser"), true);
    }
}

QCoro::Task<void> AppStartup::launchTask() {
    QPointer<AppStartup> self(this);
    // Each awaited call leaves the window live; a start-history-pipeline notification may come
    // meanwhile, and the pipeline then starts there and not again below.
    co_await m_backend.signInAnonymously();
    if (!self)
        co_return;
    co_await m_backend.fetchAppConfig();
    if (!self)
        co_return;
    // With a "posthog_api_key" in the remote configuration: set-up, identify, "app_opened".
    co_await m_analytics.start(m_backend);
    if (!self)
        co_return;

    const UserDefaults& defaults = UserDefaults::shared();
    if (defaults.boolValue(QStringLiteral("hasSelectedBrowser"))) {
        const BrowserKind browser = BrowserKind::selectedBrowser();
        if (!browser.requiresFullDiskAccess() || m_services.hasFullDiskAccess())
            startHistoryPipeline();
    }
    emit launchFinished();
}

void AppStartup::startHistoryPipeline() {
    if (m_pipelineStarted)
        return;
    m_pipelineStarted = true;

    m_services.loadOnStart(); // the first load runs on by itself
    m_services.startPolling();
    m_services.observeBrowserChanges();
    m_services.startGraphScheduling();
}

} // namespace cadrix
