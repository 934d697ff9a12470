#include "backend/HttpExchange.h"

#include "backend/HttpCancellation.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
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

QCoro::Task<HttpReply> sendHttpRequest(QNetworkRequest request, QByteArray verb, QByteArray body,
                                       std::shared_ptr<HttpCancellation> cancellation) {
    if (cancellation && cancellation->isCancelled()) {
        HttpReply out;
        out.transportFailed = true;
        out.transportError = QStringLiteral("The request was cancelled");
        co_return out;
    }
    const std::chrono::milliseconds deadline =
        request.transferTimeout() > 0 ? std::chrono::milliseconds(request.transferTimeout()) : kDefaultRequestDeadline;
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        sharedNetworkAccessManager().sendCustomRequest(request, verb, body),
        [](QNetworkReply* r) { r->deleteLater(); });
    // The transfer time-out alone only counts silence; this timer counts the whole exchange.
    bool pastDeadline = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [&pastDeadline, r = reply.get()] {
        pastDeadline = true;
        r->abort();
    });
    timer.start(deadline);
    if (cancellation)
        QObject::connect(cancellation.get(), &HttpCancellation::cancelled, reply.get(), &QNetworkReply::abort);
    co_await reply.get();
    timer.stop();

    HttpReply out;
    if (pastDeadline) {
        out.transportFailed = true;
        out.transportError = QStringLiteral("The request did not complete within %1 seconds")
                                 .arg(QString::number(double(deadline.count()) / 1000.0));
        co_return out;
    }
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
