#pragma once

#include "backend/ModelProxyRequest.h"
#include "backend/ModelRoute.h"

#include <QByteArray>
#include <QCoroTask>
#include <functional>
#include <optional>

namespace cadrix {

class SupabaseService;

// The model requests of the to-do and insight generators: the model family follows the user
// default "devAIModel" for root administrators and "defaultAIModel" for everyone else, and nothing
// is sent without a session.
class SuggestionRequest {
public:
    static QCoro::Task<ModelRoute> chooseRoute(SupabaseService& backend);
    static ModelProxyRequest make(const ModelRoute& route, const QString& systemPrompt, const QString& userText,
                                  double temperature, const SupabaseService& backend);
    // Chooses the route (handing its model to `modelChosen` before sending), sends, and returns the
    // cleaned answer text; on any failure prints `failureLine` with the reason and returns nothing.
    static QCoro::Task<std::optional<QByteArray>> send(SupabaseService& backend, QString systemPrompt, QString userText,
                                                       double temperature, std::function<void(const QString&)> modelChosen,
                                                       QString failureLine);
};

} // namespace cadrix
