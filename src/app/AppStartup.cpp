#include "app/AppStartup.h"

#include "app/StartupServices.h"
#include "backend/PostHogService.h"
#include "backend/SupabaseService.h"
#include "models/BrowserKind.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QCoroTimer>
#include <QPointer>
#include <chrono>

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
    // The history is local and needs nothing from the network, so it never waits for the backend:
    // it starts on the next turn of the event loop, once the window that called startServices is
    // up, and the backend steps follow at once, in their own order.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return;
    startPipelineWhenAllowed();

    // Each awaited call leaves the window live; a start-history-pipeline notification may come
    // meanwhile (after the user picks a browser), and the pipeline then starts there.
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
    emit launchFinished();
}

void AppStartup::startPipelineWhenAllowed() {
    const UserDefaults& defaults = UserDefaults::shared();
    if (!defaults.boolValue(QStringLiteral("hasSelectedBrowser")))
        return; // the main view starts it once the user has picked a browser
    const BrowserKind browser = BrowserKind::selectedBrowser();
    if (!browser.requiresFullDiskAccess() || m_services.hasFullDiskAccess())
        startHistoryPipeline();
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
