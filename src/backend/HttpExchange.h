#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace cadrix {

class HttpCancellation;

// The process-wide HTTP client: one QNetworkAccessManager owned by the application object, used
// by every backend, model and analytics request. Main thread only.
QNetworkAccessManager& sharedNetworkAccessManager();

// What came back from one HTTP exchange.
struct HttpReply {
    // Empty when the exchange failed before a complete HTTP response arrived (no connection,
    // time-out, cancellation, unknown scheme); `transportError` then says why.
    bool transportFailed = false;
    QString transportError;
    // The HTTP status; absent for a response that is not HTTP at all (a file: or data: URL).
    std::optional<int> status;
    QByteArray body;
};

// A request that sets no transfer time-out must still end within this.
inline constexpr std::chrono::milliseconds kDefaultRequestDeadline{60'000};

// Sends one request with `verb` and `body` on the shared client and waits for the whole reply.
// The request's transfer time-out (kDefaultRequestDeadline when it sets none) is a deadline for
// the whole exchange, counted from the start: a server that keeps trickling bytes is cut off just
// like a silent one, as a transport failure. Never throws; the reply object is released before
// returning. A `cancellation` that fires aborts the exchange (one already cancelled sends nothing).
QCoro::Task<HttpReply> sendHttpRequest(QNetworkRequest request, QByteArray verb, QByteArray body = {},
                                       std::shared_ptr<HttpCancellation> cancellation = {});

} // namespace cadrix
