#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>

namespace cadrix {

// Where the first-run screens send their analytics events: the shared analytics wrapper by default
// (which sends nothing in a preview run); tests hand in their own recorder.
using AnalyticsCapture = std::function<void(const QString& event, const QJsonObject& properties)>;

AnalyticsCapture sharedAnalyticsCapture();

} // namespace cadrix
