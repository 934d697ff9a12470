#include "app/CadrixApp.h"

#include "app/AppStartup.h"
#include "app/LiveStartupServices.h"
#include "app/MainView.h"
#include "app/MenuBarContent.h"
#include "app/UpdaterController.h"
#include "backend/PostHogService.h"
#include "backend/SupabaseService.h"
#include "history/BrowserHistoryService.h"
#include "history/CategoryService.h"
#include "history/PermissionManager.h"
#include "notifications/ToastNotificationManager.h"
#include "notifications/ToastPanelWindow.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"
#include "platform/PrivateThreadPool.h"
#include "platform/QuitSignals.h"
#include "platform/SupportFolder.h"
#include "platform/UserDefaults.h"
#include "ui/Appearance.h"

#include <QApplication>
#include <QSystemTrayIcon>

namespace cadrix {

CadrixApp::CadrixApp(QApplication& application) : m_application(application), m_appDelegate(&m_channel) {
    QApplication::setApplicationName(QStringLiteral("Cadrix"));
    QApplication::setApplicationDisplayName(QStringLiteral("Norvo"));
    QApplication::setDesktopFileName(QStringLiteral("cadrix"));
}

CadrixApp::~CadrixApp() {
    // No worker may still draw, read or write while the windows, the services and then the
    // application object go.
    stopBackgroundThreads();
    delete m_mainWindow;
}

int CadrixApp::exec() {
    if (!m_appDelegate.applicationWillFinishLaunching(QCoreApplication::arguments()))
        return m_application.exec(); // ends 0.1 seconds later

    // Before any store is read: our folders private, and no half-done save left from a killed run.
    preparePrivateFolder(supportFolder());
    preparePrivateFolder(configFolder());
    // A copy of the browser's history that a killed run kept goes now; from here on, the signals a
    // desktop session or a terminal sends to end the application end it as its Quit item does,
    // taking the copy along.
    if (const int removed = KeptHistoryCopy::sweepAbandoned(cacheFolder()))
        logLine(QStringLiteral("[history] removed %1 history copies left by an earlier run").arg(removed));
    QuitSignals::install();

    // The application lives on in the tray while its window is closed. A desktop without a tray
    // would leave it running with no way back to it: there, closing the window quits.
    QApplication::setQuitOnLastWindowClosed(!QSystemTrayIcon::isSystemTrayAvailable());
    Appearance::install(m_application);
    ToastNotificationManager& toasts = ToastNotificationManager::shared();
    toasts.setPanelFactory([&toasts] {
        return std::make_unique<ToastPanelWindow>([&toasts](double direction) { toasts.handleSwipe(direction); });
    });
    toasts.setOpenMainWindow([this] { openMainWindow(); });
    toasts.setWindowVisible([this] { return m_mainWindow && m_mainWindow->isVisible() && !m_mainWindow->isMinimized(); });
    // On a first launch the cards wait until onboarding has said what they are.
    const QString onboarded = QStringLiteral("hasCompletedOnboarding");
    toasts.setHeld(!UserDefaults::shared().boolValue(onboarded));
    QObject::connect(&UserDefaults::shared(), &UserDefaults::changed, &toasts, [&toasts, onboarded](const QString& key) {
        if (key == onboarded)
            toasts.setHeld(!UserDefaults::shared().boolValue(onboarded));
    });
    openMainWindow();
    m_menuBar = std::make_unique<MenuBarContent>([this] { openMainWindow(); });
    m_menuBar->show();
    return m_application.exec();
}

MainView* CadrixApp::mainWindow() const { return m_mainWindow; }

BrowserHistoryService& CadrixApp::historyService() {
    if (!m_historyService)
        m_historyService = std::make_unique<BrowserHistoryService>();
    return *m_historyService;
}

CategoryService& CadrixApp::categoryService() { return CategoryService::shared(); }

PermissionManager& CadrixApp::permissionManager() {
    if (!m_permissionManager)
        m_permissionManager = std::make_unique<PermissionManager>();
    return *m_permissionManager;
}

UpdaterController& CadrixApp::updater() {
    if (!m_updater)
        m_updater = std::make_unique<UpdaterController>();
    return *m_updater;
}

void CadrixApp::openMainWindow() {
    if (!m_mainWindow) {
        BrowserHistoryService& history = historyService();
        PermissionManager& permissions = permissionManager();
        categoryService();
        updater();
        if (!m_startup) {
            m_startupServices = std::make_unique<LiveStartupServices>(history, permissions);
            m_startup = std::make_unique<AppStartup>(*m_startupServices, SupabaseService::shared(), PostHogService::shared());
        }
        m_mainWindow = new MainView(history, permissions, [this] { openMainWindow(); });
        m_mainWindow->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_mainWindow, &MainView::appeared, m_startup.get(), &AppStartup::startServices);
    }
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

} // namespace cadrix
