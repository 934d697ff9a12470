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
    static constexpr std::chrono::seconds kRequestTimeout{60};

    BackendClient(BackendSettings settings, std::unique_ptr<SessionStorage> storage, Clock& clock,
                  QObject* parent = nullptr);
    ~BackendClient() override;

    const BackendSettings& settings() const { return m_settings; }

    // The stored session, refreshed first when it has expired or expires within kRefreshMargin.
    // One load or refresh runs at a time; every caller arriving meanwhile gets its result. Fails
    // when there is no session or the refresh fails (a rejected refresh token forgets the session).
    QCoro::Task<SessionResult> currentSession();
    // Creates an anonymous user and stores its session.
    QCoro::Task<SessionResult> signInAnonymously();
    // Refreshes the stored session at the backend, whatever its expiry.
    QCoro::Task<SessionResult> refreshSession();
    // Replaces the user data map keys given in `data`; returns the updated user.
    QCoro::Task<BackendResult<BackendUser>> updateUser(QJsonObject data);
    // Selects `columns` ("key,value") of every row of `table`, as the current session sees them.
    QCoro::Task<BackendResult<QJsonArray>> select(QString table, QString columns);

    // Whether a session is held now (without loading or refreshing anything).
    bool hasSession() const;
    // The backend refused the session's refresh token and the session was dropped; no session has
    // been accepted since.
    bool sessionRefused() const { return m_sessionRefused; }

Q_SIGNALS:
    // One exchange with the backend has ended; `succeeded` when it answered with a 2xx status.
    void exchangeFinished(bool succeeded);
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
};

} // namespace cadrix
