/*
 * Forwards setup, identification and event capture to the analytics client, and drops each call
 * when the service was built for a preview run. start() runs them in the order the client needs:
 * first the API key from the remote configuration cache, then the signed-in user's id, then the
 * opening event.
 */
#include "backend/PostHogService.h"

#include "backend/AnalyticsClient.h"
#include "backend/BackendSettings.h"
#include "backend/SupabaseService.h"

namespace cadrix {

PostHogService& PostHogService::shared() {
    // Built on the first call and never destroyed. The host comes from the environment's backend
    // settings, and the preview flag comes from the cached read.
    static PostHogService* instance = new PostHogService(
        AnalyticsClient::shared(), BackendSettings::fromEnvironment().analyticsHost, isRunningInPreviews());
    return *instance;
}

PostHogService::PostHogService(AnalyticsClient& client, QUrl host, bool previewRun, QObject* parent)
    : QObject(parent), m_client(client), m_host(std::move(host)), m_previewRun(previewRun) {}

bool PostHogService::previewFlagFromEnvironment() {
    return qEnvironmentVariable("XCODE_RUNNING_FOR_PREVIEWS") == QLatin1String("1");
}

bool PostHogService::isRunningInPreviews() {
    // A function-local static, so the environment is read on the first call only; later changes to
    // the variable are not seen.
    static const bool preview = previewFlagFromEnvironment();
    return preview;
}

void PostHogService::setup(const QString& apiKey) {
    if (!m_previewRun)
        m_client.setup(apiKey, m_host);
}

void PostHogService::identify(const QString& distinctId) {
    if (!m_previewRun)
        m_client.identify(distinctId);
}

void PostHogService::capture(const QString& event, const QJsonObject& properties) {
    if (!m_previewRun)
        m_client.capture(event, properties);
}

QCoro::Task<void> PostHogService::start(SupabaseService& backend) {
    const std::optional<QString> apiKey = backend.configValue(QStringLiteral("posthog_api_key"));
    // Without the key nothing is set up, so neither identify nor capture follows.
    if (!apiKey)
        co_return;
    setup(*apiKey);
    if (const std::optional<QString> userID = co_await backend.currentUserID())
        identify(*userID);
    capture(QStringLiteral("app_opened"));
}

} // namespace cadrix
