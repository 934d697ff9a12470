#pragma once

#include "app/AppDelegate.h"
#include "app/InstanceChannel.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QApplication;

namespace cadrix {

class AppStartup;
class BrowserHistoryService;
class CategoryService;
class LiveStartupServices;
class MainView;
class MenuBarContent;
class PermissionManager;
class UpdaterController;

// The application: it keeps to one instance per user, owns the long-lived history service,
// permission manager and updater, holds the start-up, and shows the main window "main" and the
// tray item. The three long-lived objects are made when the main window is first built and live
// until the process ends; closing and reopening the main window keeps them and starts nothing again.
class CadrixApp : public QObject {
    Q_OBJECT
public:
    explicit CadrixApp(QApplication& application);
    ~CadrixApp() override;

    // Runs the application; returns its exit code. A later instance forwards its request to the
    // first one and ends 0.1 seconds later without building anything.
    int exec();

    // Opens the main window, or brings it forward when it is open, and activates it.
    void openMainWindow();

    MainView* mainWindow() const;
    BrowserHistoryService& historyService();
    // The shared domain categories, read when the main window is first built; the main window's
    // views take it from CategoryService::shared().
    CategoryService& categoryService();
    PermissionManager& permissionManager();
    UpdaterController& updater();

private:
    QApplication& m_application;
    InstanceChannel m_channel;
    AppDelegate m_appDelegate;
    std::unique_ptr<BrowserHistoryService> m_historyService;
    std::unique_ptr<PermissionManager> m_permissionManager;
    std::unique_ptr<UpdaterController> m_updater;
    std::unique_ptr<LiveStartupServices> m_startupServices;
    std::unique_ptr<AppStartup> m_startup;
    QPointer<MainView> m_mainWindow;
    std::unique_ptr<MenuBarContent> m_menuBar;
};

} // namespace cadrix
