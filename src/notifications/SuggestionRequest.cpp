/*
 * Picks a model route from the backend's root-admin answer, builds a model proxy request on that
 * route, and sends it. `send` runs `chooseRoute`, then `make`, then `sendModelProxyRequest`, in
 * that order, and hands the route's model to the optional callback before the request goes out.
 * The result is the answer bytes, or nothing on failure.
 */
#include "notifications/SuggestionRequest.h"

#include "backend/ModelProxy.h"
#include "backend/SupabaseService.h"
#include "models/AIModelSelection.h"
#include "platform/Log.h"

namespace cadrix {

QCoro::Task<ModelRoute> SuggestionRequest::chooseRoute(SupabaseService& backend) {
    const bool rootAdmin = co_await backend.isRootAdmin();
    // Root administrators get the dev selection and everyone else the default selection.
    const AIModelSelection selection = rootAdmin ? AIModelSelection::devSelection() : AIModelSelection::defaultSelection();
    // Every selection has a route; grok is the fallback of the selections themselves.
    co_return ModelRoute::forSelection(selection.rawValue()).value_or(*ModelRoute::forSelection(QStringLiteral("grok")));
}

ModelProxyRequest SuggestionRequest::make(const ModelRoute& route, const QString& systemPrompt, const QString& userText,
                                          double temperature, const SupabaseService& backend) {
    ModelProxyRequest request;
    // The endpoint is derived from the route's path together with the backend.
    request.endpoint = modelProxyEndpoint(route.path, backend);
    request.model = route.model;
    request.systemPrompt = systemPrompt;
    request.userText = userText;
    request.temperature = temperature;
    // The temperature is passed through unchanged, while the timeout is always the request type's
    // default.
    request.timeout = ModelProxyRequest::kDefaultTimeout;
    return request;
}

QCoro::Task<std::optional<QByteArray>> SuggestionRequest::send(SupabaseService& backend, QString systemPrompt,
                                                               QString userText, double temperature,
                                                               std::function<void(const QString&)> modelChosen,
                                                               QString failureLine) {
    const ModelRoute route = co_await chooseRoute(backend);
    // An empty std::function is skipped, so a caller may pass no callback.
    if (modelChosen)
        modelChosen(route.model);
    QCoro::Task<ModelProxyOutcome> request = sendModelProxyRequest(make(route, systemPrompt, userText, temperature, backend), backend);
    const ModelProxyOutcome outcome = co_await std::move(request);
    if (!outcome.isSuccess()) {
        // A failure that yields no line is not logged, but the result is still empty.
        if (const std::optional<QString> line = outcome.failureLine(failureLine))
            logLine(*line);
        co_return std::nullopt;
    }
    co_return outcome.data;
}

} // namespace cadrix
