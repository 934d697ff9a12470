#include "backend/HttpExchange.h"

#include "backend/BoundedReplyReader.h"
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

void keepRedirectsWithinOrigin(QNetworkRequest& request) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
}

QCoro::Task<HttpReply> sendHttpRequest(QNetworkRequest request, QByteArray verb, QByteArray body, qint64 maxBytes,
                                       std::shared_ptr<HttpCancellation> cancellation) {
    HttpReply out;
    if (cancellation && cancellation->isCancelled()) {
        out.transportFailed = true;
        out.transportError = QStringLiteral("The request was cancelled");
        out.ending = HttpReply::Ending::cancelled;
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
    // The body is read as it arrives and the reply cut off the moment it passes maxBytes.
    BoundedReplyReader* reader = new BoundedReplyReader(reply.get(), maxBytes);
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
    reader->readAvailable();

    if (reader->exceeded()) {
        out.transportFailed = true;
        out.transportError = reader->exceededMessage();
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
        out.ending = HttpReply::Ending::noAnswer;
        co_return out;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (status.isValid() && !isTransportError(error)) {
        out.status = status.toInt();
        out.body = reader->takeBody();
    } else if (error != QNetworkReply::NoError) {
        out.transportFailed = true;
        out.transportError = reply->errorString();
        out.ending = cancellation && cancellation->isCancelled() ? HttpReply::Ending::cancelled : HttpReply::Ending::noAnswer;
    } else {
        out.body = reader->takeBody();
    }
    co_return out;
}

} // namespace cadrix
