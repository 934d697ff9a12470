#pragma once

#include "app/MainRouting.h"
#include "search/HistoryViewModel.h"

#include <QWidget>
#include <functional>

namespace cadrix {

class BrowserHistoryService;
class FadeStack;
class MainRouter;
class PermissionManager;
class ProcessingStripsSection;

// The main window "main" (480 by 820 points, titled "Norvo") and its root view: one screen at a
// time as the routing chooses it (browser choice, Full Disk Access, splash, onboarding, history,
// settings), fading between screens when the change is animated, with the "updater" progress strip
// over the bottom of every screen. A new main view starts with the splash.
class MainView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 480;
    static constexpr int height = 820;

    // `openWindow` becomes the process's open-main-window action each time the view appears.
    MainView(BrowserHistoryService& historyService, PermissionManager& permissionManager,
             std::function<void()> openWindow, QWidget* parent = nullptr);
    ~MainView() override;

    MainScreen screen() const;
    QWidget* currentScreen() const;
    MainRouter& router() const { return *m_router; }

signals:
    // Every time the view appears; the application runs its start-up on it.
    void appeared();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeScreen(MainScreen screen);
    void showScreen(MainScreen screen, bool animated);

    BrowserHistoryService& m_history;
    PermissionManager& m_permissions;
    std::function<void()> m_openWindow;
    MainRouter* m_router;
    FadeStack* m_stack;
    ProcessingStripsSection* m_strips;
    // The tab the next history screen opens on: the one the settings were opened from.
    HistoryViewModel::ActiveMode m_returnMode = HistoryViewModel::ActiveMode::history;
};

} // namespace cadrix
