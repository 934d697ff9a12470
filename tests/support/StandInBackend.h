#pragma once

#include "LoopbackHttpServer.h"
#include "backend/BackendSettings.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <optional>

namespace cadrix {
class Clock;
}

namespace cadrix::test {

// An in-process stand-in for the hosted backend, speaking its REST shapes over real HTTP on
// 127.0.0.1: anonymous sign-up, refresh with single-use refresh tokens, user read and update, the
// "app_config" table, the two model proxy functions and the analytics capture endpoint. It records
// every request. Times (token expiry) come from `clock`, so a test clock moves them too.
class StandInBackend final : public QObject {
    Q_OBJECT
public:
    // A scripted proxy answer: the first script whose model and user-text filters match answers.
    struct ProxyScript {
        QString model{};             // empty: any model
        QString userTextContains{};  // empty: any user text
        QString content{};           // the answer text, wrapped in the chat-completion shape
        std::optional<QByteArray> rawBody{}; // instead of the wrapped content, this exact body
        int status = 200;
        std::chrono::milliseconds delay{0};
    };
    // A misbehaving backend, as seen by the application: every proxy request gets this answer.
    struct Fault {
        enum class Kind {
            none,
            oversized, // a well-formed chat completion of about `bytes` bytes
            endless,   // a 200 whose body never ends
            redirect,  // a 307 to `location` (another host, say)
            manyItems, // a chat completion whose content is a JSON array of `count` copies of `item`
        };
        Kind kind = Kind::none;
        // An endless body comes in chunks rather than unframed.
        bool chunked = false;
        qint64 bytes = 10 * 1024 * 1024;
        QUrl location{};
        int count = 5000;
        QJsonValue item{};
    };
    // The answer a fault gives (usable with setRouteOverride for other paths).
    static HttpAnswer faultAnswer(const Fault& fault, const QString& model = {});

    // Sees the parsed body of a proxy request first; nullopt falls through to the scripts.
    using ProxyHandler = std::function<std::optional<HttpAnswer>(const QJsonObject& body, const HttpRequestRecord& request)>;
    // Replaces the answer of one path; nullopt falls through to the normal behaviour.
    using RouteOverride = std::function<std::optional<HttpAnswer>(const HttpRequestRecord& request)>;

    static inline const QString kPublishableKey = QStringLiteral("sb_publishable_standin_0123456789abcdefghijkl");

    explicit StandInBackend(Clock& clock, QObject* parent = nullptr);
    ~StandInBackend() override;

    bool listen(quint16 port = 0);
    QUrl baseURL() const;
    // Settings pointing the application at this stand-in (the analytics host included).
    BackendSettings settings() const;

    // Every request received, in order; optionally only those of one path.
    QList<HttpRequestRecord> requests() const { return m_requests; }
    QList<HttpRequestRecord> requests(const QString& path) const;
    void clearRequests() { m_requests.clear(); }

    // Accounts.
    QStringList userIDs() const { return m_userOrder; }
    QJsonObject user(const QString& id) const { return m_users.value(id.toLower()); }
    void setAppMetadata(const QString& userID, const QString& key, const QJsonValue& value);
    // Every refresh token issued so far is refused from now on.
    void revokeRefreshTokens();
    void setAccessTokenLifetime(std::chrono::seconds lifetime) { m_tokenLifetime = lifetime; }

    // The rows "app_config" answers with, as given (wrong types included).
    void setAppConfigRows(const QJsonArray& rows) { m_appConfigRows = rows; }

    // From now on every proxy request answers with `fault` (Kind::none: normal answers again).
    void setProxyFault(Fault fault) { m_proxyFault = std::move(fault); }

    // Every proxy answer (fault and refusal included) leaves at least this long after its request
    // arrived (real time). An answer a model defers keeps its own timing (see StandInTopicModel).
    void setModelLatency(std::chrono::milliseconds latency) { m_modelLatency = latency; }
    std::chrono::milliseconds modelLatency() const { return m_modelLatency; }

    void addProxyScript(ProxyScript script) { m_proxyScripts.append(std::move(script)); }
    // Replaces every proxy handler with this one.
    void setProxyHandler(ProxyHandler handler) { m_proxyHandlers = {std::move(handler)}; }
    // Adds a handler after the others: it sees the requests they let fall through.
    void addProxyHandler(ProxyHandler handler) { m_proxyHandlers.append(std::move(handler)); }
    void setRouteOverride(const QString& path, RouteOverride answer);
    // The content of the first message of `role` in a proxy request's body; empty when none.
    static QString messageContent(const QJsonObject& body, const QString& role);
    // The chat-completion shape the proxy functions answer with.
    static QJsonObject chatCompletion(const QString& content, const QString& model = {});

    // The analytics events received, as sent.
    QList<QJsonObject> analyticsEvents() const;

private:
    HttpAnswer answer(const HttpRequestRecord& request);
    HttpAnswer answerAuth(const HttpRequestRecord& request);
    HttpAnswer answerTable(const HttpRequestRecord& request);
    HttpAnswer answerProxy(const HttpRequestRecord& request);
    HttpAnswer modelAnswer(const HttpRequestRecord& request);
    HttpAnswer issueSession(const QString& userID);
    std::optional<QString> userOfBearer(const HttpRequestRecord& request) const;

    Clock& m_clock;
    LoopbackHttpServer m_server;
    QList<HttpRequestRecord> m_requests;
    QHash<QString, RouteOverride> m_overrides;

    QHash<QString, QJsonObject> m_users; // by lower-case id
    QStringList m_userOrder;
    struct AccessGrant {
        QString userID;
        qint64 expiresAt;
    };
    QHash<QString, AccessGrant> m_accessTokens;
    QHash<QString, QString> m_refreshTokens; // unused token -> user id
    QSet<QString> m_spentRefreshTokens;
    std::chrono::seconds m_tokenLifetime{3600};

    QJsonArray m_appConfigRows;
    QList<ProxyScript> m_proxyScripts;
    QList<ProxyHandler> m_proxyHandlers;
    Fault m_proxyFault;
    std::chrono::milliseconds m_modelLatency{0};
};

} // namespace cadrix::test
