#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QObject>
#include <QString>
#include <QUrl>

namespace cadrix {

class Clock;

// Our small capture client of the product-analytics service. Until setup() has been given a key
// and a host it sends nothing at all. Events go out one after the other in the order they were
// captured; nobody waits for them, nothing is retried, and a failed send is dropped silently.
// Main thread only.
class AnalyticsClient final : public QObject {
    Q_OBJECT
public:
    static AnalyticsClient& shared();

    explicit AnalyticsClient(Clock& clock, QObject* parent = nullptr);

    // Sets the client up; an empty key or host leaves it silent.
    void setup(const QString& apiKey, const QUrl& host);
    bool isSetUp() const;

    // From now on events are sent under `distinctId`; sends "$identify".
    void identify(const QString& distinctId);
    // Sends one event under the current distinct id.
    void capture(const QString& event, const QJsonObject& properties = {});

    // Before identify(): a random id for this run.
    const QString& distinctId() const { return m_distinctId; }

private:
    void send(const QString& event, const QJsonObject& properties);
    QCoro::Task<void> drain();

    Clock& m_clock;
    QString m_apiKey;
    QUrl m_host;
    QString m_distinctId;
    QList<QPair<QUrl, QByteArray>> m_pending; // endpoint and body of each event not yet sent
    bool m_draining = false;
};

} // namespace cadrix
