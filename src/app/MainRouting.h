#pragma once

#include <QString>

namespace cadrix {

// The screens of the main window.
enum class MainScreen { browserPicker, fullDiskAccess, splash, onboarding, history, settings };

// What the main window's screen depends on: four user defaults, the access state and two pieces of
// the view's own state.
struct MainRouteState {
    bool hasSelectedBrowser = false;         // "hasSelectedBrowser"
    QString selectedBrowserRaw = QStringLiteral("chrome"); // "selectedBrowser"
    bool hasCompletedOnboarding = false;     // "hasCompletedOnboarding"
    bool hasFullDiskAccess = false;
    bool showingSplash = true;
    bool showingSettings = false;
};

// True when the chosen browser (an unknown raw value counts as Chrome) keeps its history in a
// protected folder and access to it has not been granted.
bool needsFullDiskAccess(const QString& selectedBrowserRaw, bool hasFullDiskAccess);

// The screen for a state; the first rule that holds decides: browser choice, Full Disk Access,
// splash, then settings or history once onboarding is done, else onboarding.
MainScreen routeMainScreen(const MainRouteState& state);

QString screenName(MainScreen screen);

} // namespace cadrix
