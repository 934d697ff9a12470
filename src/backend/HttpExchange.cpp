#include "backend/HttpExchange.h"

#include "backend/HttpCancellation.h"

#include <QCoreApplication>
#include <QLocale>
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

void keepRedirectsWithinOrigin(QNetworkRequest& request) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
}

QCoro::Task<HttpReply> sendHttpRequest(QNetworkRequest request, QByteArray verb, QByteArray body, qint64 maxBytes,
                                       std::shared_ptr<HttpCancellation> cancellation) {
    if (cancellation && cancellation->isCancelled()) {
        HttpReply out;
        out.transportFailed = true;
        out.transportError = QStringLiteral("The request was cancelled");
        co_return out;
    }
    // A request that chose its own policy (a public icon service that redirects to its image host)
    // keeps it; every other one stays within its origin.
    if (!request.attribute(QNetworkRequest::RedirectPolicyAttribute).isValid())
        keepRedirectsWithinOrigin(request);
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
    // An answer that announces or delivers more than maxBytes is cut off at once.
    bool tooLarge = false;
    const auto checkSize = [&tooLarge, maxBytes, r = reply.get()] {
        const QVariant announced = r->header(QNetworkRequest::ContentLengthHeader);
        if (tooLarge || (r->bytesAvailable() <= maxBytes && (!announced.isValid() || announced.toLongLong() <= maxBytes)))
            return;
        tooLarge = true;
        r->abort();
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), checkSize);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), checkSize);
    if (cancellation)
        QObject::connect(cancellation.get(), &HttpCancellation::cancelled, reply.get(), &QNetworkReply::abort);
    co_await reply.get();
    timer.stop();

    HttpReply out;
    if (tooLarge) {
        out.transportFailed = true;
        out.transportError = QStringLiteral("The answer is larger than %1")
                                 .arg(QLocale::c().formattedDataSize(maxBytes, 0, QLocale::DataSizeTraditionalFormat));
        co_return out;
    }
    if (reply->error() == QNetworkReply::InsecureRedirectError) {
        out.transportFailed = true;
        out.transportError = QStringLiteral("The answer redirected to another host");
        co_return out;
    }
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
