#include "backend/HttpExchange.h"

#include "backend/BoundedReplyReader.h"
#include "backend/HttpCancellation.h"
#include "backend/HttpTransfer.h"

namespace cadrix {

namespace {
// Connection, time-out, cancellation, TLS and proxy failures: the server gave no answer.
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
    // The transfer time-out alone only counts silence; the deadline counts the whole exchange.
    const std::chrono::milliseconds deadline =
        request.transferTimeout() > 0 ? std::chrono::milliseconds(request.transferTimeout()) : kDefaultRequestDeadline;
    HttpTransferOptions options;
    options.maxBytes = maxBytes;
    options.deadline = deadline;
    options.cancellation = cancellation;
    // The body is read as it arrives and the reply cut off the moment it passes maxBytes.
    HttpTransfer transfer = co_await transferHttp(std::move(request), std::move(verb), std::move(body), std::move(options));

    if (transfer.exceeded) {
        out.transportFailed = true;
        out.transportError = BoundedReplyReader::exceededMessage(maxBytes);
        co_return out;
    }
    if (transfer.error == QNetworkReply::InsecureRedirectError) {
        out.transportFailed = true;
        out.transportError = QStringLiteral("The answer redirected to another host");
        co_return out;
    }
    if (transfer.pastDeadline) {
        out.transportFailed = true;
        out.transportError = QStringLiteral("The request did not complete within %1 seconds")
                                 .arg(QString::number(double(deadline.count()) / 1000.0));
        out.ending = HttpReply::Ending::noAnswer;
        co_return out;
    }
    // An exchange that failed is a failure, whatever status its head carried: a body whose framing
    // broke after the head is no answer.
    if (transfer.head.status && transfer.complete) {
        out.status = transfer.head.status;
        out.body = std::move(transfer.body);
    } else if (transfer.error != QNetworkReply::NoError) {
        out.transportFailed = true;
        out.transportError = transfer.errorString;
        out.ending = cancellation && cancellation->isCancelled() ? HttpReply::Ending::cancelled
            : isTransportError(transfer.error)                    ? HttpReply::Ending::noAnswer
                                                                  : HttpReply::Ending::answered;
    } else {
        out.body = std::move(transfer.body);
    }
    co_return out;
}

} // namespace cadrix
