/*
 * Builds the main window's root: a FadeStack holding the current screen, with the progress-strip
 * section layered over its bottom edge in the same grid cell. The MainRouter decides which screen
 * shows. On each screenChanged the view builds a fresh widget through makeScreen and hands it to
 * the stack, which discards the outgoing one. The permission manager's access changes are
 * forwarded to the router, and each time the view is shown it republishes the open-window action
 * and emits appeared.
 */
#include "app/MainView.h"

#include "app/AppDelegate.h"
#include "app/FullDiskAccessView.h"
#include "app/HistoryView.h"
#include "app/MainRouter.h"
#include "app/ProcessingStripsSection.h"
#include "app/SettingsView.h"
#include "history/PermissionManager.h"
#include "models/BrowserKind.h"
#include "onboarding/BrowserPickerView.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/SplashView.h"
#include "platform/UserDefaults.h"
#include "ui/FadeStack.h"

#include <QGridLayout>

namespace cadrix {

MainView::MainView(BrowserHistoryService& historyService, PermissionManager& permissionManager,
                   std::function<void()> openWindow, QWidget* parent)
    : QWidget(parent), m_history(historyService), m_permissions(permissionManager), m_openWindow(std::move(openWindow)),
      m_router(new MainRouter(permissionManager.hasFullDiskAccess(), this)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Norvo"));
    setFixedSize(width, height);
    setAutoFillBackground(true);
    // The window keeps the focus itself until the user tabs or clicks into a screen: otherwise
    // activation hands it to the first control as if by Tab, and that control shows its ring.
    setFocusPolicy(Qt::ClickFocus);
    setFocus(Qt::OtherFocusReason);

    auto* layers = new QGridLayout(this);
    layers->setContentsMargins(0, 0, 0, 0);
    m_stack = new FadeStack(this);
    layers->addWidget(m_stack, 0, 0);
    // The section only shows strips whose id is "updater".
    m_strips = new ProcessingStripsSection([](const QString& id) { return id == QLatin1String("updater"); }, this);
    // Both widgets share cell 0,0. AlignBottom pins the strips to the bottom edge, and raise puts
    // them above the stack.
    layers->addWidget(m_strips, 0, 0, Qt::AlignBottom);
    m_strips->raise();

    connect(&m_permissions, &PermissionManager::hasFullDiskAccessChanged, m_router,
            [this] { m_router->setHasFullDiskAccess(m_permissions.hasFullDiskAccess()); });
    connect(m_router, &MainRouter::screenChanged, this, &MainView::showScreen);
    // The first screen is set without an animation.
    m_stack->setCurrentWidget(makeScreen(m_router->screen()));
}

MainView::~MainView() = default;

MainScreen MainView::screen() const { return m_router->screen(); }

QWidget* MainView::currentScreen() const { return m_stack->currentWidget(); }

QWidget* MainView::makeScreen(MainScreen screen) {
    MainRouter* router = m_router;
    switch (screen) {
    case MainScreen::browserPicker:
        // These callbacks capture the router pointer. The router is a child of this view, so it
        // outlives every screen the view builds.
        return new BrowserPickerView([router](BrowserKind browser) { router->selectBrowser(browser); });
    case MainScreen::fullDiskAccess:
        return new FullDiskAccessView(m_permissions, BrowserKind::selectedBrowser());
    case MainScreen::splash:
        return new SplashView(!UserDefaults::shared().boolValue(QStringLiteral("hasCompletedOnboarding")),
                              [router] { router->finishSplash(); });
    case MainScreen::onboarding:
        return new OnboardingView(m_history);
    case MainScreen::history: {
        auto* view = new HistoryView(m_history, [this, router] {
            // Closing the settings comes back to the tab they were opened from.
            if (auto* history = qobject_cast<HistoryView*>(currentScreen()))
                m_returnMode = history->model().activeMode();
            router->openSettings();
        });
        // The saved tab is applied once and then reset, so a history screen reached any other way
        // opens on the history tab.
        view->model().restoreMode(m_returnMode);
        m_returnMode = HistoryView::ActiveMode::history;
        return view;
    }
    case MainScreen::settings:
        return new SettingsView([router] { router->closeSettings(); });
    }
    // Only reached for a value outside the enum.
    return nullptr;
}

void MainView::showScreen(MainScreen screen, bool animated) {
    // Screens are made anew each time they come on, as the routing builds them.
    m_stack->setCurrentWidget(makeScreen(screen), animated ? std::optional(Animation::easeInOut(0.3)) : std::nullopt,
                              FadeStack::Outgoing::discard);
    // The new page just added to the stack could cover the strips, so they are raised again.
    m_strips->raise();
}

void MainView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // On every appearance, including a reopened window, this view's callback becomes the
    // process-wide open-window action.
    openMainWindowAction() = m_openWindow;
    emit appeared();
}

} // namespace cadrix
