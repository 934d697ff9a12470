#pragma once

#include "app/MainRouting.h"
#include "models/BrowserKind.h"

#include <QObject>

namespace cadrix {

// The main view's routing state: it follows the user defaults that choose the screen, holds the
// view's own splash and settings flags, and tells the start-up when the history pipeline may start.
// A new router (a newly opened main window) shows the splash again.
class MainRouter : public QObject {
    Q_OBJECT
public:
    explicit MainRouter(bool hasFullDiskAccess, QObject* parent = nullptr);

    MainScreen screen() const { return m_screen; }
    MainRouteState state() const;

    // The browser choice's continue action: stores the choice, moves on (animated), and posts the
    // start-history-pipeline notification unless the browser first needs Full Disk Access.
    void selectBrowser(BrowserKind browser);
    // The splash has finished (animated).
    void finishSplash();
    // Into and out of the settings screen (no animation).
    void openSettings();
    void closeSettings();
    // The access state as the permission manager publishes it. Turning true while the Full Disk
    // Access screen is shown posts the start-history-pipeline notification.
    void setHasFullDiskAccess(bool granted);

signals:
    // The screen changed; `animated` when the change was made inside an animation (0.3 s fade).
    void screenChanged(cadrix::MainScreen screen, bool animated);

private:
    void update(bool animated);

    bool m_hasFullDiskAccess;
    bool m_showingSplash = true;
    bool m_showingSettings = false;
    bool m_animating = false;
    MainScreen m_screen;
};

} // namespace cadrix
