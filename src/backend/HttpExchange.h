#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace cadrix {

class HttpCancellation;

// What came back from one HTTP exchange.
struct HttpReply {
    // Whether the server was reached, for the connection state: it answered (with any status, or
    // with an answer cut off for its size, its redirect or its broken framing), it gave no answer at all (refused,
    // unreachable, timed out), or the caller cancelled the exchange, which says nothing about it.
    enum class Ending { answered, noAnswer, cancelled };
    Ending ending = Ending::answered;
    // Empty when no complete, well-framed HTTP response arrived (no connection, time-out,
    // cancellation, unknown scheme, an answer whose framing broke after its head);
    // `transportError` then says why.
    bool transportFailed = false;
    QString transportError;
    // The HTTP status; absent for a response that is not HTTP at all (a file: or data: URL).
    std::optional<int> status;
    QByteArray body;
};

// A request that sets no transfer time-out must still end within this.
inline constexpr std::chrono::milliseconds kDefaultRequestDeadline{60'000};
// No answer of the backend, the model proxy or analytics comes near this; a larger one (or an
// endless one) is cut off as a failed exchange, read as it arrives so that it never takes more
// memory than this (BoundedReplyReader).
inline constexpr qint64 kMaxAnswerBytes = 8 * 1024 * 1024;

// Sends one request with `verb` and `body` on the network thread (transferHttp) and waits for the
// whole reply, on the caller's thread.
// The request's transfer time-out (kDefaultRequestDeadline when it sets none) is a deadline for
// the whole exchange, counted from the start: a server that keeps trickling bytes is cut off just
// like a silent one, as a transport failure. So is an answer larger than `maxBytes`, and a redirect
// that leaves the request's origin (scheme, host and port): the request and its headers never go
// to another host. Only a request that sets its own redirect policy keeps it. A `cancellation`
// that fires aborts the exchange (one already cancelled sends nothing). Never throws; the reply
// object is released before returning.
QCoro::Task<HttpReply> sendHttpRequest(QNetworkRequest request, QByteArray verb, QByteArray body = {},
                                       qint64 maxBytes = kMaxAnswerBytes,
                                       std::shared_ptr<HttpCancellation> cancellation = {});

// Follows redirects only within the request's own origin; a redirect elsewhere ends the reply with
// QNetworkReply::InsecureRedirectError.
void keepRedirectsWithinOrigin(QNetworkRequest& request);

} // namespace cadrix
