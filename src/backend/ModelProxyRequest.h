#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>

namespace cadrix {

class HttpCancellation;

// One chat-completion request to a model, through one of the backend's proxy functions.
struct ModelProxyRequest {
    static constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(60);
    static constexpr std::chrono::milliseconds kTopicExtractionTimeout = std::chrono::seconds(120);

    QUrl endpoint;        // the backend base URL + the proxy path (see modelProxyEndpoint)
    QString model;        // sent as "model"
    QString systemPrompt; // content of the "system" message
    QString userText;     // content of the "user" message
    QJsonValue temperature = 0.0; // sent as "temperature"; a JSON number
    QJsonObject extras;   // further top-level keys ("max_tokens", "op")
    // How long the exchange may stay idle (no bytes sent or received) before it fails.
    std::chrono::milliseconds timeout = kDefaultTimeout;
    // When given, firing it aborts the request (a superseded search).
    std::shared_ptr<HttpCancellation> cancellation;
    // When not empty, sent as the body in place of one written from the fields above: a caller
    // with a long text writes it with modelProxyBody on a worker (never by hand: that is where
    // page addresses lose their query and fragment).
    QByteArray preparedBody;
};

} // namespace cadrix
