#pragma once

#include "app/NotificationFrequencyOption.h"
#include "backend/SupabaseService.h"
#include "models/AIModelSelection.h"
#include "models/BrowserKind.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace cadrix {

class Clock;
class NotificationTuningConfig;

// What the settings screen shows and does. Every control writes one user default at once (no apply
// step); the screen's own state is the backend user id, whether the user is a root administrator
// (only then the developer switch, and with developer mode on the developer options, are shown)
// and the short-lived "Copied" confirmation. changed() fires for every change the screen shows: its
// own state, and any write to the user-defaults store, from anywhere.
class SettingsController : public QObject {
    Q_OBJECT
public:
    static inline const QString developerModeEnabledKey = QStringLiteral("developerModeEnabled");
    static inline const QString pollRecsEnabledKey = QStringLiteral("pollRecsEnabled");
    static inline const QString showNotificationLogsKey = QStringLiteral("showNotificationLogs");
    static inline const QString devAIModelKey = QStringLiteral("devAIModel");
    static inline const QString defaultAIModelKey = QStringLiteral("defaultAIModel");
    static inline const QString notificationFrequencyKey = QStringLiteral("notificationFrequency");
    static inline const QString selectedBrowserKey = QStringLiteral("selectedBrowser");

    // How long "Copied" stays after a copy.
    static constexpr std::chrono::milliseconds copiedDuration{1500};

    // The backend calls the screen makes; live() asks SupabaseService::shared().
    struct Account {
        std::function<QCoro::Task<std::optional<QString>>()> currentUserID;
        std::function<QCoro::Task<std::optional<UserMeta>>()> fetchUserMeta;
        static Account live();
    };

    // One entry of the browser menu.
    struct BrowserMenuEntry {
        BrowserKind browser;
        QString label;
    };

    // `pasteboard` receives copied text (the system clipboard by default); the copy confirmation
    // times out on `clock`.
    SettingsController(Account account, Clock& clock, std::function<void(const QString&)> pasteboard = {},
                       QObject* parent = nullptr);

    // Starts loading the user id and the administrator flag, independently; a result that arrives
    // after the controller is gone is dropped.
    void load();

    // Stored settings.
    bool developerModeEnabled() const;
    void setDeveloperModeEnabled(bool on);
    bool pollRecsEnabled() const;
    void setPollRecsEnabled(bool on);
    bool showNotificationLogs() const;
    void setShowNotificationLogs(bool on);
    // The stored raw texts (a text that names no model selects no segment).
    QString devAIModel() const;
    QString defaultAIModel() const;
    void setDevAIModel(AIModelSelection model);
    void setDefaultAIModel(AIModelSelection model);
    // Balanced when absent or not a raw value.
    NotificationFrequencyOption notificationFrequency() const;
    void setNotificationFrequency(NotificationFrequencyOption option);
    // The stored browser, chrome when absent or unrecognised; choosing one only stores it.
    BrowserKind selectedBrowser() const;
    void selectBrowser(BrowserKind browser);

    // The browser menu: the browsers that can be chosen (BrowserAvailability) in case order, the
    // selected one marked "✓  ".
    QList<BrowserMenuEntry> browserMenu(const std::function<bool(BrowserKind)>& isInstalled = {}) const;

    // View state.
    std::optional<QString> userId() const { return m_userId; }
    bool isRootAdmin() const { return m_isRootAdmin; }
    bool didCopyUserId() const { return m_didCopyUserId; }
    QString userIdText() const;
    QString copyTitle() const;
    // Puts the user id on the pasteboard and shows "Copied" for 1.5 seconds; nothing without an id.
    void copyUserId();

    // What is shown.
    bool showsDeveloperSwitch() const { return m_isRootAdmin; }
    bool showsDeveloperOptions() const { return m_isRootAdmin && developerModeEnabled(); }
    bool showsViewLogs() const { return showsDeveloperOptions() && showNotificationLogs(); }

    // "Version <short> (build <build>)", with "0.00.00" and "0" for a missing value.
    static QString versionText(const std::optional<QString>& shortVersion, const std::optional<QString>& build);
    // The running application's version text.
    static QString appVersionText();

signals:
    void changed();

private:
    QCoro::Task<void> loadUserId();
    QCoro::Task<void> loadAdminFlag();
    QCoro::Task<void> endCopyConfirmation();

    Account m_account;
    Clock& m_clock;
    std::function<void(const QString&)> m_pasteboard;
    std::optional<QString> m_userId;
    bool m_isRootAdmin = false;
    bool m_didCopyUserId = false;
};

} // namespace cadrix
