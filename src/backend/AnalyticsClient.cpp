/*
 * Sends each captured event as a JSON POST to the host's "/i/v0/e/" endpoint. send() builds a body
 * from the key, event name, distinct id, properties and a UTC timestamp with milliseconds, then
 * appends it to m_pending. It starts drain() unless one is already running, and drain() posts
 * queued events one at a time in order. Nothing is queued until setup() has a non-empty key and a
 * valid host.
 */
#include "backend/AnalyticsClient.h"

#include "backend/HttpExchange.h"
#include "platform/Clock.h"
#include "platform/Json.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QUuid>

namespace cadrix {

AnalyticsClient& AnalyticsClient::shared() {
    // Allocated once with new and never deleted, so it lives for the whole process.
    static AnalyticsClient* instance = new AnalyticsClient(Clock::shared());
    return *instance;
}

AnalyticsClient::AnalyticsClient(Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_distinctId(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

void AnalyticsClient::setup(const QString& apiKey, const QUrl& host) {
    m_apiKey = apiKey;
    m_host = host;
}

bool AnalyticsClient::isSetUp() const { return !m_apiKey.isEmpty() && m_host.isValid() && !m_host.isEmpty(); }

void AnalyticsClient::identify(const QString& distinctId) {
    if (!isSetUp() || distinctId.isEmpty())
        return;
    // $identify is sent only when the id actually changes, carrying the old one as
    // $anon_distinct_id; calling identify twice with the same id sends nothing.
    const QString previous = std::exchange(m_distinctId, distinctId);
    if (previous != distinctId)
        send(QStringLiteral("$identify"), {{QStringLiteral("$anon_distinct_id"), previous}});
}

void AnalyticsClient::capture(const QString& event, const QJsonObject& properties) {
    if (!isSetUp())
        return;
    send(event, properties);
}

void AnalyticsClient::send(const QString& event, const QJsonObject& properties) {
    const QJsonObject body{
        {QStringLiteral("api_key"), m_apiKey},
        {QStringLiteral("event"), event},
        {QStringLiteral("distinct_id"), m_distinctId},
        {QStringLiteral("properties"), properties},
        {QStringLiteral("timestamp"), m_clock.now().toUTC().toString(Qt::ISODateWithMs)},
    };
    // The endpoint is fixed at queue time, so a later setup() with another host does not redirect
    // events already queued.
    m_pending.append({QUrl(m_host.toString() + QStringLiteral("/i/v0/e/")), json::compact(body)});
    // One drain at a time keeps posts in capture order.
    if (!m_draining)
        drain();
}

QCoro::Task<void> AnalyticsClient::drain() {
    QPointer<AnalyticsClient> self(this);
    m_draining = true;
    while (!m_pending.isEmpty()) {
        const QPair<QUrl, QByteArray> event = m_pending.takeFirst();
        QNetworkRequest request(event.first);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Each post may take up to 60 seconds.
        request.setTransferTimeout(60'000);
        // The reply is ignored, so a failed post is simply dropped.
        co_await sendHttpRequest(request, "POST", event.second);
        if (!self)
            co_return;
    }
    m_draining = false;
}

} // namespace cadrix
