#include "backend/ModelProxy.h"

#include "backend/HttpExchange.h"
#include "backend/SupabaseService.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/PageAddress.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QtConcurrent>
#include <QNetworkRequest>
#include <QPointer>
#include <cmath>
#include <utility>

namespace cadrix {

namespace {
// Whether `value` can be written as JSON: no undefined value, no infinite or NaN number.
bool isSerializable(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Undefined:
        return false;
    case QJsonValue::Double:
        return std::isfinite(value.toDouble());
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return isSerializable(v); });
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        return std::all_of(object.begin(), object.end(), [](const QJsonValue& v) { return isSerializable(v); });
    }
    default:
        return true;
    }
}

// One message of a request. Every text that goes to the model passes here: the page addresses in
// it go without their query and fragment, whichever request wrote them.
QJsonObject message(const QString& role, const QString& content) {
    return {{QStringLiteral("role"), role}, {QStringLiteral("content"), PageAddress::withoutQueries(content)}};
}

// The text at choices[0].message.content, or nullopt where the path breaks.
std::optional<QString> answerText(const QByteArray& body) {
    const std::optional<QJsonDocument> doc = json::parse(body);
    if (!doc || !doc->isObject())
        return std::nullopt;
    const QJsonValue choices = doc->object().value(QStringLiteral("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty())
        return std::nullopt;
    const QJsonValue first = choices.toArray().first();
    const QJsonValue messageValue = first.toObject().value(QStringLiteral("message"));
    if (!first.isObject() || !messageValue.isObject())
        return std::nullopt;
    return json::stringValue(messageValue.toObject().value(QStringLiteral("content")));
}
// Reads and cleans the answer text of a 200 reply on a worker. (A plain function, not a coroutine:
// g++ 12 mishandles a coroutine's locals captured by a lambda.)
QFuture<ModelProxyOutcome> answerOnWorker(ModelProxyOutcome outcome) {
    return QtConcurrent::run([outcome = std::move(outcome)]() mutable {
        const std::optional<QString> text = answerText(outcome.rawBody);
        if (!text) {
            outcome.kind = ModelProxyOutcome::Kind::unexpectedShape;
            return outcome;
        }
        outcome.rawContent = *text;
        outcome.content = cleanModelContent(*text);
        outcome.data = outcome.content.toUtf8();
        return outcome;
    });
}
} // namespace

QString cleanModelContent(const QString& content) {
    QString text = content.trimmed();
    text.remove(QStringLiteral("```json"));
    text.remove(QStringLiteral("```"));
    return text.trimmed();
}

QUrl modelProxyEndpoint(const QString& path, const SupabaseService& backend) { return backend.settings().url(path); }

QUrl modelProxyEndpoint(const QString& path) { return modelProxyEndpoint(path, SupabaseService::shared()); }

QCoro::Task<ModelProxyOutcome> sendModelProxyRequest(ModelProxyRequest request) {
    co_return co_await sendModelProxyRequest(std::move(request), SupabaseService::shared());
}

std::optional<QByteArray> modelProxyBody(const ModelProxyRequest& request) {
    QJsonObject body{
        {QStringLiteral("model"), request.model},
        {QStringLiteral("messages"),
         QJsonArray{message(QStringLiteral("system"), request.systemPrompt), message(QStringLiteral("user"), request.userText)}},
        {QStringLiteral("temperature"), request.temperature},
    };
    for (auto it = request.extras.constBegin(); it != request.extras.constEnd(); ++it)
        body.insert(it.key(), it.value());
    if (!request.temperature.isDouble() || !isSerializable(body))
        return std::nullopt;
    return json::compact(body);
}

QCoro::Task<ModelProxyOutcome> sendModelProxyRequest(ModelProxyRequest request, SupabaseService& backend) {
    ModelProxyOutcome outcome;
    // Without a backend URL the endpoint is a bare path: nothing is sent, and one line says why,
    // once per run.
    if (request.endpoint.scheme().isEmpty() || request.endpoint.host().isEmpty()) {
        static bool told = false;
        if (!std::exchange(told, true))
            logLine(QStringLiteral("[Supabase] No backend URL is set: model requests are not sent"));
        outcome.kind = ModelProxyOutcome::Kind::noBackend;
        co_return outcome;
    }
    std::optional<QByteArray> body;
    if (!request.preparedBody.isEmpty())
        body = std::move(request.preparedBody);
    else
        body = modelProxyBody(request);
    if (!body) {
        outcome.kind = ModelProxyOutcome::Kind::bodyNotSerializable;
        outcome.error = QStringLiteral("The request body holds a value that is not a finite JSON number or a JSON value");
        co_return outcome;
    }

    // Nothing goes out without the account's token: a request with a bare "Bearer " only earns a
    // refusal, and hides that the application has no account. Reading the token signs in first
    // when no account is held.
    const std::optional<QString> token = co_await backend.accessToken();
    if (!token || token->isEmpty()) {
        outcome.kind = ModelProxyOutcome::Kind::noAccessToken;
        outcome.error = QStringLiteral("no access token");
        co_return outcome;
    }
    QNetworkRequest http(request.endpoint);
    http.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    http.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    http.setTransferTimeout(int(std::max<qint64>(1, request.timeout.count())));

    // The service may be gone by the time the answer comes (the application quitting).
    const QPointer<SupabaseService> service(&backend);
    const HttpReply reply = co_await sendHttpRequest(http, "POST", *body, kMaxAnswerBytes, request.cancellation);
    if (service && reply.ending != HttpReply::Ending::cancelled)
        service->noteExchange(reply.ending == HttpReply::Ending::answered);
    if (reply.transportFailed) {
        outcome.kind = ModelProxyOutcome::Kind::transportFailed;
        outcome.error = reply.transportError;
        co_return outcome;
    }
    if (!reply.status) {
        outcome.kind = ModelProxyOutcome::Kind::notHTTP;
        co_return outcome;
    }
    outcome.statusCode = *reply.status;
    outcome.rawBody = reply.body;
    if (outcome.statusCode != 200) {
        outcome.kind = ModelProxyOutcome::Kind::badStatus;
        co_return outcome;
    }
    // A large answer takes a while to parse and clean: that happens on a worker, and only the
    // finished outcome comes back to this thread.
    co_return co_await answerOnWorker(std::move(outcome));
}

} // namespace cadrix
