#pragma once

#include "backend/BackendResult.h"
#include "backend/BackendSession.h"
#include "backend/BackendSettings.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QNetworkRequest>
#include <QObject>
#include <chrono>
#include <memory>

namespace cadrix {

class Clock;
class SessionStorage;
struct HttpReply;

using SessionResult = BackendResult<BackendSession>;

// Our client of the hosted backend's REST interface: anonymous sign-up, session refresh, user
// update and table select. It keeps the one session of the process in memory and in `storage`,
// loads the stored one on first use, and refreshes it when it has expired or is about to. Main
// thread only. Operations never throw; each returns its value or an error description.
class BackendClient final : public QObject {
    Q_OBJECT
public:
    // A session that expires within this many seconds is refreshed before it is handed out.
    static constexpr qint64 kRefreshMargin = 60;
    // After a refresh that failed for any other reason than a refresh token the backend no longer
    // knows, the session is kept and the next refresh waits this long (counted on the clock's
    // continuous time).
    static constexpr std::chrono::seconds kRetryInterval{30};
    static constexpr std::chrono::seconds kRequestTimeout{60};

    BackendClient(BackendSettings settings, std::unique_ptr<SessionStorage> storage, Clock& clock,
                  QObject* parent = nullptr);
    ~BackendClient() override;

    const BackendSettings& settings() const { return m_settings; }

    // The stored session, refreshed first when it has expired or expires within kRefreshMargin.
    // One load or refresh runs at a time; every caller arriving meanwhile gets its result. Fails
    // when there is no session, or the refresh fails and the access token has run out. Only a
    // refresh token the backend says is gone forgets the session; any other failure keeps it, and
    // the refresh is tried again at a read at least kRetryInterval later.
    QCoro::Task<SessionResult> currentSession();
    // Creates an anonymous user and stores its session.
    QCoro::Task<SessionResult> signInAnonymously();
    // Refreshes the stored session at the backend, whatever its expiry.
    QCoro::Task<SessionResult> refreshSession();
    // Replaces the user data map keys given in `data`; returns the updated user.
    QCoro::Task<BackendResult<BackendUser>> updateUser(QJsonObject data);
    // Selects `columns` ("key,value") of every row of `table`, as the current session sees them.
    QCoro::Task<BackendResult<QJsonArray>> select(QString table, QString columns);

    // Whether a session is held now (without loading or refreshing anything), usable or not.
    bool hasSession() const;
    // The user of the session held now, usable or not.
    std::optional<QUuid> heldUserID() const;
    // The backend refused the session's refresh token and the session was dropped; no session has
    // been accepted since.
    bool sessionRefused() const { return m_sessionRefused; }

Q_SIGNALS:
    // One exchange with the backend has ended; `answered` when the backend gave an answer, whatever
    // its status, rather than none at all.
    void exchangeFinished(bool answered);
    // Ends a session load, refresh or sign-up; callers that arrived meanwhile take its result.
    void sessionSettled(const cadrix::SessionResult& result);

private:
    enum class Settle { current, refresh, signUp };

    QCoro::Task<SessionResult> settleInTurn(Settle kind);
    QCoro::Task<SessionResult> settleOnce(Settle kind);
    QCoro::Task<SessionResult> settle(Settle kind);
    QCoro::Task<SessionResult> awaitSettled();
    QCoro::Task<void> loadStored();
    QCoro::Task<SessionResult> acceptSession(const HttpReply& reply);
    QCoro::Task<void> forget();
    // What a read gets when the refresh failed: the session while its access token still serves,
    // else the refresh's error.
    SessionResult keptSession(const QString& refreshError) const;
    QCoro::Task<HttpReply> exchange(QNetworkRequest request, QByteArray verb, QByteArray body = {});
    QNetworkRequest request(const QString& path, const QString& bearer) const;
    std::optional<BackendError> notConfigured() const;

    BackendSettings m_settings;
    std::unique_ptr<SessionStorage> m_storage;
    Clock& m_clock;
    bool m_loaded = false;
    bool m_settling = false;
    bool m_sessionRefused = false;
    std::optional<BackendSession> m_session;
    std::optional<std::chrono::nanoseconds> m_lastFailedRefresh; // on the continuous clock
};

} // namespace cadrix
