#include "app/AppStartup.h"

#include "app/StartupServices.h"
#include "models/BrowserKind.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QPointer>

namespace cadrix {

AppStartup::AppStartup(StartupServices& services, QObject* parent) : QObject(parent), m_services(services) {}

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
    StartupServices& services = m_services;

    co_await services.signInAnonymously();
    if (!self)
        co_return;
    co_await services.fetchAppConfig();
    if (!self)
        co_return;

    if (const std::optional<QString> apiKey = services.configValue(QStringLiteral("posthog_api_key"))) {
        const bool preview = services.isRunningInPreviews();
        if (!preview)
            services.setupAnalytics(*apiKey);
        const std::optional<QString> userId = co_await services.currentUserID();
        if (!self)
            co_return;
        if (!preview) {
            if (userId)
                services.identify(*userId);
            services.capture(QStringLiteral("app_opened"));
        }
    }

    const UserDefaults& defaults = UserDefaults::shared();
    if (defaults.boolValue(QStringLiteral("hasSelectedBrowser"))) {
        const BrowserKind browser = BrowserKind::selectedBrowser();
        if (!browser.requiresFullDiskAccess() || services.hasFullDiskAccess())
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
