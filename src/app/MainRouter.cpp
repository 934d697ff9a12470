/*
 * Keeps the main window's screen in step with the routing rules. Each change to the user defaults,
 * the splash or settings flags, or the access state rebuilds a MainRouteState and asks
 * routeMainScreen for the screen; screenChanged is emitted only when that screen differs. The
 * router also decides when the start-history-pipeline notification goes out.
 */
#include "app/MainRouter.h"

#include "app/AppStartup.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace cadrix {

namespace {
void postStartHistoryPipeline() {
    NotificationCenter::shared().post(QString::fromLatin1(AppStartup::startHistoryPipelineNotification));
}
} // namespace

MainRouter::MainRouter(bool hasFullDiskAccess, QObject* parent) : QObject(parent), m_hasFullDiskAccess(hasFullDiskAccess) {
    m_screen = routeMainScreen(state());
    // Any defaults change re-routes, and it fades only if m_animating is true at that moment.
    connect(&UserDefaults::shared(), &UserDefaults::changed, this, [this] { update(m_animating); });
}

MainRouteState MainRouter::state() const {
    const UserDefaults& defaults = UserDefaults::shared();
    MainRouteState s;
    s.hasSelectedBrowser = defaults.boolValue(QStringLiteral("hasSelectedBrowser"));
    s.selectedBrowserRaw = defaults.stringValue(QStringLiteral("selectedBrowser"), QStringLiteral("chrome"));
    s.hasCompletedOnboarding = defaults.boolValue(QStringLiteral("hasCompletedOnboarding"));
    s.hasFullDiskAccess = m_hasFullDiskAccess;
    s.showingSplash = m_showingSplash;
    s.showingSettings = m_showingSettings;
    return s;
}

void MainRouter::update(bool animated) {
    const MainScreen next = routeMainScreen(state());
    if (next == m_screen)
        return;
    m_screen = next;
    emit screenChanged(next, animated);
}

void MainRouter::selectBrowser(BrowserKind browser) {
    UserDefaults& defaults = UserDefaults::shared();
    defaults.setString(QStringLiteral("selectedBrowser"), browser.rawValue());
    // m_animating brackets only the hasSelectedBrowser write. If that write emits changed during
    // setBool, the re-route animates; the selectedBrowser write just before stays unanimated.
    m_animating = true;
    defaults.setBool(QStringLiteral("hasSelectedBrowser"), true);
    m_animating = false;
    if (browser.requiresFullDiskAccess() && !m_hasFullDiskAccess)
        return; // the Full Disk Access screen starts the pipeline once access is granted
    postStartHistoryPipeline();
}

void MainRouter::finishSplash() {
    m_showingSplash = false;
    update(true);
}

void MainRouter::openSettings() {
    m_showingSettings = true;
    update(false);
}

void MainRouter::closeSettings() {
    m_showingSettings = false;
    update(false);
}

void MainRouter::setHasFullDiskAccess(bool granted) {
    if (granted == m_hasFullDiskAccess)
        return;
    // Read before the flag changes, so it tells whether the user was waiting on the access screen.
    const bool onAccessScreen = m_screen == MainScreen::fullDiskAccess;
    m_hasFullDiskAccess = granted;
    // Access that arrives earlier, before a browser is chosen, needs no post here: selectBrowser
    // then sees access granted and posts itself.
    if (granted && onAccessScreen)
        postStartHistoryPipeline();
    update(false);
}

} // namespace cadrix
