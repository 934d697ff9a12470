#pragma once

#include "backend/ModelProxyOutcome.h"
#include "backend/ModelProxyRequest.h"

#include <QCoroTask>
#include <optional>

namespace cadrix {

class SupabaseService;

// The backend base URL followed by `path` (a ModelRoute path).
QUrl modelProxyEndpoint(const QString& path, const SupabaseService& backend);
QUrl modelProxyEndpoint(const QString& path);

// Sends `request` as one POST with the current session's access token and returns the outcome.
// Every failure is an outcome; nothing is logged, retried or kept. Main thread.
QCoro::Task<ModelProxyOutcome> sendModelProxyRequest(ModelProxyRequest request, SupabaseService& backend);
QCoro::Task<ModelProxyOutcome> sendModelProxyRequest(ModelProxyRequest request);

// The JSON body of `request` as sendModelProxyRequest sends it, or nullopt when it holds a value
// that JSON cannot carry (an undefined value, an infinite or NaN number). Page addresses in the
// messages go without their query and fragment (PageAddress::withoutQueries). Any thread.
std::optional<QByteArray> modelProxyBody(const ModelProxyRequest& request);

// Trims the answer, removes every "```json" and then every "```", and trims again.
QString cleanModelContent(const QString& content);

} // namespace cadrix
