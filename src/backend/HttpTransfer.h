#pragma once

#include "backend/HttpHead.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace cadrix {

class HttpCancellation;

// What one exchange came to, as the network saw it.
struct HttpTransfer {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    HttpHead head;
    // The whole answer arrived, well framed (whatever its status). False for an exchange that
    // failed, even after a valid head: what came of its body is no answer.
    bool complete = false;
    // The body, when no sink took it.
    QByteArray body;
    qint64 bytesRead = 0;
    // Cut off: the body (or the length announced) passed `maxBytes`.
    bool exceeded = false;
    // Cut off: the sink refused a chunk.
    bool sinkRefused = false;
    // Cut off: the exchange's deadline passed.
    bool pastDeadline = false;
    // Ended by the caller's cancellation, or never sent because it came first (or because the
    // application is closing).
    bool cancelled = false;
};

// At most this many exchanges of one origin (the scheme, host and port of the first address) are
// open at once, as the platform's network client kept them; the others wait for a place in the
// order they came.
inline constexpr int kHttpConnectionsPerOrigin = 6;

struct HttpTransferOptions {
    // The answer is cut off the moment its body passes this, or a length announced in its head does.
    qint64 maxBytes = 0;
    // Counted from the start (when the exchange gets its place among its origin's connections), for
    // the whole exchange; zero: none (the request's own transfer time-out, which counts silence
    // only, still holds).
    std::chrono::milliseconds deadline{0};
    // Aborts the exchange when it fires; one already cancelled, or still waiting for a place, sends
    // nothing.
    std::shared_ptr<HttpCancellation> cancellation;
    // Takes each chunk of the body instead of keeping it (a download written to a file), with the
    // head as it stands; false stops the transfer. It runs on the network thread: it must not touch
    // the caller's objects, only what it owns or shares safely.
    std::function<bool(const QByteArray& chunk, const HttpHead& head)> sink;
    // Told on the caller's thread of the bytes the sink took, once per read of the socket however
    // many chunks it held, in order, all before the exchange ends.
    std::function<void(const HttpHead& head, qint64 bytes)> progress;
};

// Runs one exchange on the network thread, a thread of its own with its own event loop that never
// waits on the caller's: the body is counted (and cut off at its cap, or by the deadline) where it
// is decoded (HttpWireExchange, for http: and https:), however long the caller's thread is busy and
// however fast the answer comes, so a large or endless answer never piles up in memory. The caller awaits the end on its own thread (one with an event loop); nothing of the
// exchange comes back after that. Never throws; a request with "GET" and no body is a plain GET.
// When the application object goes, every exchange in flight or waiting is aborted; its caller is no
// longer resumed.
QCoro::Task<HttpTransfer> transferHttp(QNetworkRequest request, QByteArray verb, QByteArray body, HttpTransferOptions options);

} // namespace cadrix
