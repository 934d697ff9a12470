#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace cadrix {

class AnalyticsClient;
class SupabaseService;

// The one place that sets up the analytics client, identifies the user and captures events. A
// design-time preview run (XCODE_RUNNING_FOR_PREVIEWS = "1") sends nothing at all. Holds no state
// of its own; main thread only.
class PostHogService final : public QObject {
    Q_OBJECT
public:
    static PostHogService& shared();

    // `previewRun` stands for the process's preview flag (tests pass their own).
    PostHogService(AnalyticsClient& client, QUrl host, bool previewRun, QObject* parent = nullptr);

    // Whether this process is a preview run; read from the environment once.
    static bool isRunningInPreviews();
    // The same rule applied to the environment as it is now.
    static bool previewFlagFromEnvironment();

    // Sets the client up with `apiKey` and the ingestion host.
    void setup(const QString& apiKey);
    void identify(const QString& distinctId);
    // `properties` values are texts or integers; empty for none.
    void capture(const QString& event, const QJsonObject& properties = {});

    // The start-up steps after the remote configuration has loaded: with a "posthog_api_key",
    // set up, identify the signed-in user (when there is one) and capture "app_opened".
    QCoro::Task<void> start(SupabaseService& backend);

private:
    AnalyticsClient& m_client;
    QUrl m_host;
    bool m_previewRun;
};

} // namespace cadrix
