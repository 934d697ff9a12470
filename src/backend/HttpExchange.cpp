#include "backend/HttpExchange.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <memory>

namespace cadrix {

QNetworkAccessManager& sharedNetworkAccessManager() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

namespace {
// Connection, time-out, cancellation, TLS and proxy failures: the exchange did not complete.
bool isTransportError(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && int(error) < 200;
}
} // namespace

QCoro::Task<HttpReply> sendHttpRequest(QNetworkRequest request, QByteArray verb, QByteArray body) {
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        sharedNetworkAccessManager().sendCustomRequest(request, verb, body),
        [](QNetworkReply* r) { r->deleteLater(); });
    co_await reply.get();

    HttpReply out;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (status.isValid() && !isTransportError(error)) {
        out.status = status.toInt();
        out.body = reply->readAll();
    } else if (error != QNetworkReply::NoError) {
        out.transportFailed = true;
        out.transportError = reply->errorString();
    } else {
        out.body = reply->readAll();
    }
    co_return out;
}

} // namespace cadrix
