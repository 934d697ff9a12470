/*
 * Backs the settings screen. Each setting is read from and written straight to the shared
 * user-defaults store, and getters fall back to a fixed default when a key is absent or holds
 * unknown text. The user id and the root-administrator flag come from the injectable Account
 * calls, and the "Copied" confirmation times out on the injected clock. Each asynchronous task
 * holds a QPointer and checks it after its await, so a controller destroyed meanwhile is not
 * touched. changed() fires when a loaded or view value actually differs, and also on every store
 * write through the constructor's connection.
 */
#include "app/SettingsController.h"

#include "history/BrowserAvailability.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace cadrix {

namespace {
UserDefaults& store() { return UserDefaults::shared(); }

void copyToClipboard(const QString& text) {
    // Without a QGuiApplication, as in a core-only process, there is no clipboard and the copy
    // does nothing.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QClipboard* clipboard = app->clipboard();
        clipboard->clear();
        clipboard->setText(text);
    }
}
} // namespace

SettingsController::Account SettingsController::Account::live() {
    return {[] { return SupabaseService::shared().currentUserID(); },
            [] { return SupabaseService::shared().fetchUserMeta(); }};
}

SettingsController::SettingsController(Account account, Clock& clock, std::function<void(const QString&)> pasteboard,
                                       QObject* parent)
    : QObject(parent), m_account(std::move(account)), m_clock(clock),
      m_pasteboard(pasteboard ? std::move(pasteboard) : std::function<void(const QString&)>(copyToClipboard)) {
    // The screen shows the store: any write, by this screen or elsewhere, redraws it.
    connect(&store(), &UserDefaults::changed, this, &SettingsController::changed);
}

void SettingsController::load() {
    loadUserId();
    loadAdminFlag();
}

QCoro::Task<void> SettingsController::loadUserId() {
    QPointer<SettingsController> self(this);
    // The function is copied into the coroutine frame, so the call in progress does not depend on
    // m_account if the controller is destroyed while it waits.
    auto fetch = m_account.currentUserID;
    if (!fetch)
        co_return;
    std::optional<QString> id = co_await fetch();
    // The QPointer reads null once the controller has been destroyed during the await, and then
    // nothing is written or emitted.
    if (!self)
        co_return;
    // Comparing first keeps changed() quiet when a reload returns the same id. A returned nullopt
    // also clears a previously loaded id.
    if (m_userId != id) {
        m_userId = std::move(id);
        emit changed();
    }
}

QCoro::Task<void> SettingsController::loadAdminFlag() {
    QPointer<SettingsController> self(this);
    auto fetch = m_account.fetchUserMeta;
    if (!fetch)
        co_return;
    const std::optional<UserMeta> meta = co_await fetch();
    // No answer leaves the flag as it was.
    if (!self || !meta)
        co_return;
    if (m_isRootAdmin != meta->isRootAdmin) {
        m_isRootAdmin = meta->isRootAdmin;
        emit changed();
    }
}

bool SettingsController::developerModeEnabled() const { return store().boolValue(developerModeEnabledKey, false); }
void SettingsController::setDeveloperModeEnabled(bool on) { store().setBool(developerModeEnabledKey, on); }

bool SettingsController::pollRecsEnabled() const { return store().boolValue(pollRecsEnabledKey, true); }
void SettingsController::setPollRecsEnabled(bool on) { store().setBool(pollRecsEnabledKey, on); }

bool SettingsController::showNotificationLogs() const { return store().boolValue(showNotificationLogsKey, false); }
void SettingsController::setShowNotificationLogs(bool on) { store().setBool(showNotificationLogsKey, on); }

// An absent key reads as the same raw text for both the developer model and the default user
// model.
QString SettingsController::devAIModel() const { return store().stringValue(devAIModelKey, QStringLiteral("grok")); }
QString SettingsController::defaultAIModel() const {
    return store().stringValue(defaultAIModelKey, QStringLiteral("grok"));
}
void SettingsController::setDevAIModel(AIModelSelection model) { store().setString(devAIModelKey, model.rawValue()); }
void SettingsController::setDefaultAIModel(AIModelSelection model) {
    store().setString(defaultAIModelKey, model.rawValue());
}

NotificationFrequencyOption SettingsController::notificationFrequency() const {
    // fromRawValue gives nullopt for both an absent key and unrecognised text, so either case
    // reads as balanced.
    return NotificationFrequencyOption::fromRawValue(store().stringValue(notificationFrequencyKey))
        .value_or(NotificationFrequencyOption::balanced);
}
void SettingsController::setNotificationFrequency(NotificationFrequencyOption option) {
    store().setString(notificationFrequencyKey, option.rawValue());
}

BrowserKind SettingsController::selectedBrowser() const {
    return BrowserKind::fromRawValue(store().stringValue(selectedBrowserKey)).value_or(BrowserKind::chrome);
}

// optionalString tells an absent key from a stored one. So a first choice of chrome is still
// written, even though selectedBrowser() already reads chrome when nothing is stored.
void SettingsController::selectBrowser(BrowserKind browser) {
    // Choosing the stored browser changes nothing (no write, so no browser switch either).
    if (store().optionalString(selectedBrowserKey) == browser.rawValue())
        return;
    store().setString(selectedBrowserKey, browser.rawValue());
}

QList<SettingsController::BrowserMenuEntry>
SettingsController::browserMenu(const std::function<bool(BrowserKind)>& isInstalled) const {
    const BrowserKind selected = selectedBrowser();
    QList<BrowserMenuEntry> entries;
    // Entries follow allCases order. A browser the check rejects is left out even when it is the
    // stored one, and then no entry carries the check mark.
    for (BrowserKind browser : BrowserKind::allCases()) {
        // An injected isInstalled replaces the BrowserAvailability check for every browser, so the
        // menu can be built without probing the machine.
        if (!(isInstalled ? isInstalled(browser) : BrowserAvailability::current().isAvailable(browser)))
            continue;
        const QString name = browser.displayName();
        entries.append({browser, browser == selected ? QStringLiteral("\u2713  ") + name : name});
    }
    return entries;
}

// Until a user id has loaded, or when the call returned none, the screen shows "Loading…".
QString SettingsController::userIdText() const { return m_userId.value_or(QStringLiteral("Loading\u2026")); }

QString SettingsController::copyTitle() const {
    return m_didCopyUserId ? QStringLiteral("Copied") : QStringLiteral("Copy");
}

void SettingsController::copyUserId() {
    // With no id there is nothing to copy, so no confirmation starts either.
    if (!m_userId)
        return;
    m_pasteboard(*m_userId);
    if (!m_didCopyUserId) {
        m_didCopyUserId = true;
        emit changed();
    }
    // Each copy runs its own timer; the first one to end takes "Copied" away.
    endCopyConfirmation();
}

QCoro::Task<void> SettingsController::endCopyConfirmation() {
    QPointer<SettingsController> self(this);
    co_await m_clock.sleep(copiedDuration);
    // When an earlier copy's timer has already cleared the flag, a later timer stops here, so
    // changed() is not emitted twice for one reset.
    if (!self || !m_didCopyUserId)
        co_return;
    m_didCopyUserId = false;
    emit changed();
}

QString SettingsController::versionText(const std::optional<QString>& shortVersion,
                                        const std::optional<QString>& build) {
    // For example, versionText("1.2.3", nullopt) gives "Version 1.2.3 (build 0)", and both missing
    // gives "Version 0.00.00 (build 0)".
    return QStringLiteral("Version ") + shortVersion.value_or(QStringLiteral("0.00.00")) + QStringLiteral(" (build ") +
           build.value_or(QStringLiteral("0")) + QStringLiteral(")");
}

QString SettingsController::appVersionText() {
    std::optional<QString> build;
#ifdef CADRIX_BUILD_NUMBER
    build = QStringLiteral(CADRIX_BUILD_NUMBER);
#endif
    return versionText(QStringLiteral(CADRIX_VERSION), build);
}

} // namespace cadrix
