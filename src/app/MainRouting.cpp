/*
 * Side-effect-free routing rules: the screen for a given state, and a screen's name. They read no
 * defaults themselves; the router gathers the state.
 */
#include "app/MainRouting.h"

#include "models/BrowserKind.h"

namespace cadrix {

bool needsFullDiskAccess(const QString& selectedBrowserRaw, bool hasFullDiskAccess) {
    // An unknown raw value is treated as Chrome, so a stale stored value still routes.
    const BrowserKind browser = BrowserKind::fromRawValue(selectedBrowserRaw).value_or(BrowserKind::chrome);
    return browser.requiresFullDiskAccess() && !hasFullDiskAccess;
}

// Order decides ties. For example, with a browser chosen, access missing and showingSplash true,
// the access screen wins, so the splash only plays once access is in place.
MainScreen routeMainScreen(const MainRouteState& state) {
    if (!state.hasSelectedBrowser)
        return MainScreen::browserPicker;
    if (needsFullDiskAccess(state.selectedBrowserRaw, state.hasFullDiskAccess))
        return MainScreen::fullDiskAccess;
    if (state.showingSplash)
        return MainScreen::splash;
    if (state.hasCompletedOnboarding)
        return state.showingSettings ? MainScreen::settings : MainScreen::history;
    return MainScreen::onboarding;
}

QString screenName(MainScreen screen) {
    switch (screen) {
    case MainScreen::browserPicker: return QStringLiteral("browserPicker");
    case MainScreen::fullDiskAccess: return QStringLiteral("fullDiskAccess");
    case MainScreen::splash: return QStringLiteral("splash");
    case MainScreen::onboarding: return QStringLiteral("onboarding");
    case MainScreen::history: return QStringLiteral("history");
    case MainScreen::settings: return QStringLiteral("settings");
    }
    // Reached only for a value outside the enum, giving an empty name.
    return {};
}

} // namespace cadrix
