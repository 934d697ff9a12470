#pragma once

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>

namespace cadrix {

class PostHogService;
class StartupServices;
class SupabaseService;

// The application's one-time start-up: the work done when the main window first appears, and the
// one start of the history pipeline, whichever comes first of the start-history-pipeline
// notification and the end of the launch task.
class AppStartup : public QObject {
    Q_OBJECT
public:
    static constexpr const char* startHistoryPipelineNotification = "ordnexlabs099.Cadrix.startHistoryPipeline";

    AppStartup(StartupServices& services, SupabaseService& backend, PostHogService& analytics, QObject* parent = nullptr);

    // Runs on every appearance of the main window; does its work only the first time.
    void startServices();
    // Starts the history pipeline once per process; later calls do nothing.
    void startHistoryPipeline();

    bool servicesStarted() const { return m_servicesStarted; }
    bool pipelineStarted() const { return m_pipelineStarted; }

    // Where a user who finished onboarding before the browser choice existed gets Chrome.
    static void migrateBrowserChoice();

signals:
    // The launch task has run to its end (the history pipeline may have started long before).
    void launchFinished();

private:
    // The history pipeline (when a browser is chosen and readable), then the backend sign-in,
    // the remote configuration and analytics, in this order.
    QCoro::Task<void> launchTask();
    // Starts the pipeline when a browser has been chosen and, for Safari, access is granted.
    void startPipelineWhenAllowed();

    StartupServices& m_services;
    SupabaseService& m_backend;
    PostHogService& m_analytics;
    bool m_servicesStarted = false;
    bool m_pipelineStarted = false;
    QMetaObject::Connection m_pipelineObserver;
};

} // namespace cadrix
