#pragma once

#include "backend/BackendResult.h"
#include "backend/BackendSession.h"
#include "backend/BackendSettings.h"

#include <QCoroTask>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <memory>
#include <chrono>
#include <optional>

namespace cadrix {

class BackendClient;
class Clock;
class SessionStorage;

// What the backend's app metadata says about the signed-in user.
struct UserMeta {
    bool isRootAdmin = false;
};

// One row of the remote configuration table "app_config".
struct ConfigRow {
    QString key;
    QString value;
};

// The application's door to the hosted backend: the anonymous account of this installation, its
// access token for model requests, the remote configuration and the user's metadata. Main thread
// only; operations never throw and end a failure in one log line and a neutral result.
class SupabaseService final : public QObject {
    Q_OBJECT
    // True while a session is held and the last exchange with the backend got an answer, whatever
    // its status. False with no session, or when the last exchange got no answer at all (refused,
    // unreachable, timed out); an exchange the application cancelled itself does not count.
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
public:
    // The instance every part of the application uses: settings from the build and environment,
    // the session in the system keyring (or a user-only file where no keyring answers).
    static SupabaseService& shared();
    // Replaces the shared instance (tests); nullptr goes back to the default one.
    static void setShared(SupabaseService* service);

    // The session is kept in `storage`; `clock` decides when it has expired.
    SupabaseService(BackendSettings settings, std::unique_ptr<SessionStorage> storage, Clock& clock,
                    QObject* parent = nullptr);
    ~SupabaseService() override;

    const BackendSettings& settings() const;

    // The current session's access token, or none. Like the user reads below, it waits for a
    // sign-in that is running; when no account is held at all, it signs in first (not again within
    // BackendClient::kRetryInterval of the last attempt).
    QCoro::Task<std::optional<QString>> accessToken();
    // Keeps the stored user (also when its session cannot be refreshed now), or creates a new
    // anonymous one when none is stored.
    QCoro::Task<void> signInAnonymously();
    // Loads "app_config" into the configuration cache.
    QCoro::Task<void> fetchAppConfig();
    // The cached configuration value of `key`, or none.
    std::optional<QString> configValue(const QString& key) const;
    // The signed-in user's id as upper-case UUID text, or none.
    QCoro::Task<std::optional<QString>> currentUserID();
    // Whether the stored session's app metadata holds `is_root_admin` = true (the JSON boolean).
    QCoro::Task<bool> isRootAdmin();
    // Refreshes the session at the backend and reads the user's flags anew; none on failure.
    QCoro::Task<std::optional<UserMeta>> fetchUserMeta();
    // Writes the nickname into the backend user's user metadata.
    QCoro::Task<void> updateUsername(QString name);

    bool isConnected() const { return m_connected; }
    // Records how an exchange with the backend that went around the client (a model request) ended:
    // `answered` when the backend gave any answer. Cancelled exchanges are not noted.
    void noteExchange(bool answered);

    // Decodes the rows of "app_config"; nullopt when any row lacks a text `key` or `value`.
    static std::optional<QList<ConfigRow>> decodeConfigRows(const QJsonArray& rows);

Q_SIGNALS:
    // A signInAnonymously() has ended, with or without an account.
    void signInFinished();
    void isConnectedChanged(bool isConnected);

private:
    void updateConnected();
    QCoro::Task<void> signInSettled();
    bool signInAttemptedRecently() const;
    // The current session; after the backend refused the last one, first a new anonymous account.
    QCoro::Task<BackendResult<BackendSession>> sessionForRequest();

    Clock& m_clock;
    std::unique_ptr<BackendClient> m_client;
    int m_signIns = 0; // sign-ins running
    std::optional<std::chrono::nanoseconds> m_lastSignInAttempt; // on the continuous clock
    bool m_lastExchangeAnswered = false;
    bool m_connected = false;
    mutable QMutex m_lock; // guards m_configCache
    QHash<QString, QString> m_configCache;
};

} // namespace cadrix
