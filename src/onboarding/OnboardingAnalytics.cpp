/*
 * Wraps the shared PostHog service in an AnalyticsCapture; the service is looked up at each event.
 */
#include "onboarding/OnboardingAnalytics.h"

#include "backend/PostHogService.h"

namespace cadrix {

AnalyticsCapture sharedAnalyticsCapture() {
    return [](const QString& event, const QJsonObject& properties) { PostHogService::shared().capture(event, properties); };
}

} // namespace cadrix
