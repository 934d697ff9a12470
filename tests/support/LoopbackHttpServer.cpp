/*
 * Implements a loopback HTTP/1.1 test server. Each accepted socket gets a Connection that buffers
 * incoming bytes, parses requests one at a time and passes each to the shared handler. An answer
 * goes out at once, after a timer (delay or byte-by-byte trickle), later through a DeferredAnswer,
 * or from a detached thread that floods the socket for endless bodies. While an answer is pending,
 * m_busy holds later requests in the buffer, so answers leave in request order. The shared Writers
 * record lets the server's destructor stop the flood threads and wait for them.
 */
#include "LoopbackHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <atomic>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace cadrix::test {

QByteArray HttpRequestRecord::header(const QByteArray& name) const {
    // Stored names are lowered by takeRequest, so lowering `name` makes the match case-blind, e.g.
    // "Content-Type" finds "content-type"; the first match wins.
    const QByteArray wanted = name.toLower();
    for (const auto& [key, value] : headers)
        if (key == wanted)
            return value;
    return {};
}

bool HttpRequestRecord::hasHeader(const QByteArray& name) const {
    const QByteArray wanted = name.toLower();
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return h.first == wanted; });
}

// Invalid JSON or a top-level array yields an empty object.
QJsonObject HttpRequestRecord::json() const { return QJsonDocument::fromJson(body).object(); }

HttpAnswer HttpAnswer::json(const QJsonValue& value, int status) {
    HttpAnswer answer;
    answer.status = status;
    // QJsonDocument has separate constructors for arrays and objects; any other value goes through
    // toObject() and is sent as "{}".
    answer.body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                  : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return answer;
}

HttpAnswer HttpAnswer::redirect(const QUrl& location, int status) {
    HttpAnswer answer;
    answer.status = status;
    // With contentType empty, head() writes no Content-Type line for the bodiless redirect.
    answer.contentType.clear();
    answer.headers.append({"Location", location.toEncoded()});
    return answer;
}

void DeferredAnswer::send(const HttpAnswer& answer) {
    // Only the first send() counts; later ones are ignored.
    if (m_sent)
        return;
    m_sent = std::make_shared<HttpAnswer>(answer);
    // The stored copy drops its own deferred pointer, so serve() and deliver() treat it as a plain
    // answer and it holds no pointer back to a DeferredAnswer.
    m_sent->deferred.reset();
    // exchange empties m_responder before the call, so it runs at most once. When send() ran
    // inside the handler, no responder is set yet and serve() reads m_sent itself.
    if (m_responder)
        std::exchange(m_responder, nullptr)(*m_sent);
}

namespace {
QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Codes not listed get the generic reason "Status".
    default: return "Status";
    }
}
} // namespace

// The threads that write endless answers: told to stop, and waited for, when the server goes.
struct LoopbackHttpServer::Writers {
    // stop asks every flood loop to end; running counts live flood threads, and the destructor
    // waits for it to reach 0.
    std::atomic<bool> stop{false};
    std::atomic<int> running{0};
};

namespace {
// Writes `head`, then `piece` over and over (each framed as a chunk when `chunked`) to
// `descriptor` in a tight loop, as fast as the socket takes it, until the client goes or `writers`
// stop. Owns `descriptor`.
void flood(int descriptor, QByteArray piece, bool chunked, std::shared_ptr<HttpAnswer::StreamWatch> watch,
           std::shared_ptr<LoopbackHttpServer::Writers> writers) {
    // Chunked framing prefixes the size in hex, e.g. a 65536-byte piece becomes "10000\r\n" +
    // piece + "\r\n".
    const QByteArray frame = chunked ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n" : piece;
    const auto writeAll = [&](const QByteArray& bytes) {
        qsizetype at = 0;
        while (at < bytes.size()) {
            if (writers->stop)
                return false;
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE;
            // partial writes advance `at` and are added to watch->sent.
            const ssize_t wrote = ::send(descriptor, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (wrote > 0) {
                at += wrote;
                if (watch)
                    watch->sent += wrote;
                continue;
            }
            // Would-block and interruption are retried; any other error means the client is gone
            // and ends the loop.
            if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
            // Waiting at most 100 ms for writability means stop is checked that often even when
            // the client stops reading.
            pollfd writable{descriptor, POLLOUT, 0};
            ::poll(&writable, 1, 100);
        }
        return true;
    };
    while (writeAll(frame)) {
    }
    // clientGone is set only when the loop ended on a send error, not when the server asked it to
    // stop.
    if (watch && !writers->stop)
        watch->clientGone = true;
    ::close(descriptor);
    // Decremented last, so the destructor's wait also covers closing the descriptor.
    --writers->running;
}
} // namespace

// One client connection: reads requests one after the other and answers them in order.
class LoopbackHttpServer::Connection final : public QObject {
public:
    // Parented to the socket, so the socket's deleteLater on disconnect destroys the connection
    // too. m_handler refers to the server's handler and is valid only while the server lives.
    Connection(QTcpSocket* socket, const Handler& handler, std::shared_ptr<Writers> writers)
        : QObject(socket), m_socket(socket), m_handler(handler), m_writers(std::move(writers)) {
        connect(socket, &QTcpSocket::readyRead, this, &Connection::serve);
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            // Only a deferred answer still unsent when the client leaves is marked abandoned.
            if (m_waiting && !m_waiting->isSent())
                m_waiting->m_abandoned = true;
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    // Parses the next complete request from the buffer; false when more bytes are needed.
    bool takeRequest(HttpRequestRecord& request, bool& close) {
        const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return false;
        const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
        // E.g. "GET /a?b=1 HTTP/1.1" splits into method "GET" and target "/a?b=1".
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        qsizetype contentLength = 0;
        request = {};
        request.method = requestLine.value(0);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (line.endsWith('\r'))
                line.chop(1);
            const qsizetype colon = line.indexOf(':');
            // Lines without a colon, or starting with one, are skipped.
            if (colon <= 0)
                continue;
            QByteArray value = line.mid(colon + 1);
            while (value.startsWith(' ') || value.startsWith('\t'))
                value.remove(0, 1);
            const QByteArray name = line.left(colon).trimmed().toLower();
            request.headers.append({name, value});
            if (name == "content-length")
                contentLength = value.trimmed().toLongLong();
            if (name == "connection" && value.trimmed().toLower() == "close")
                close = true;
        }
        // E.g. headerEnd 40 and Content-Length 5 need 49 bytes buffered. With fewer, nothing is
        // consumed and the headers are parsed again on the next read.
        if (m_buffer.size() < headerEnd + 4 + contentLength)
            return false;
        request.body = m_buffer.mid(headerEnd + 4, contentLength);
        m_buffer.remove(0, headerEnd + 4 + contentLength);
        // Prefixing a host lets QUrl parse an origin-form target and split path from query.
        const QUrl target(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(requestLine.value(1)));
        request.path = target.path();
        request.query = QUrlQuery(target);
        return true;
    }

    void serve() {
        // serve() is also called from timers and responders, after the socket may already be gone.
        if (!m_socket)
            return;
        m_buffer += m_socket->readAll();
        // Several pipelined requests from one read are answered in order until one needs waiting.
        while (!m_busy) {
            HttpRequestRecord request;
            bool close = false;
            if (!takeRequest(request, close))
                return;
            HttpAnswer answer = m_handler(request);
            // A deferred answer already sent inside the handler is handled like an immediate one
            // below.
            if (answer.deferred && !answer.deferred->isSent()) {
                m_busy = true;
                m_waiting = answer.deferred;
                // QPointer keeps a late send() from reaching a connection destroyed with its
                // socket.
                QPointer<Connection> self(this);
                answer.deferred->m_responder = [self, close](const HttpAnswer& given) {
                    if (self)
                        self->deliver(given, close);
                };
                return;
            }
            if (answer.deferred)
                answer = *answer.deferred->m_sent;
            // Plain answers are written synchronously and the loop moves on to the next buffered
            // request.
            if (answer.delay.count() <= 0 && answer.trickle.count() <= 0 && !answer.endless) {
                respond(answer, close);
                continue;
            }
            m_busy = true;
            deliver(answer, close);
        }
    }

    // Answers after the answer's delay, then goes on with the requests that wait. m_busy is set.
    void deliver(const HttpAnswer& answer, bool close) {
        // A negative delay is clamped to 0; even a zero delay passes through the event loop.
        // Endless answers leave m_busy set for good, trickle clears it itself, and the plain path
        // clears it and calls serve() to resume buffered requests. A dropConnection answer always
        // takes the plain path, where respond() aborts.
        QTimer::singleShot(std::max(answer.delay, std::chrono::milliseconds(0)), this, [this, answer, close] {
            if (answer.endless && !answer.dropConnection) {
                stream(answer);
                return;
            }
            if (answer.trickle.count() > 0 && !answer.dropConnection) {
                trickle(answer, close);
                return;
            }
            m_busy = false;
            respond(answer, close);
            serve();
        });
    }

    static QByteArray head(const HttpAnswer& answer, bool close) {
        // E.g. status 404 gives "HTTP/1.1 404 Not Found\r\n".
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) + "\r\n";
        if (!answer.contentType.isEmpty())
            out += "Content-Type: " + answer.contentType + "\r\n";
        for (const auto& [name, value] : answer.headers)
            out += name + ": " + value + "\r\n";
        if (answer.endless && answer.chunked)
            return out + "Transfer-Encoding: chunked\r\n\r\n";
        if (answer.endless)
            return out + "Connection: close\r\n\r\n"; // the body runs until the connection ends
        out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        // The connection is kept open unless the request sent "Connection: close".
        out += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        return out;
    }

    bool connected() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

    void respond(const HttpAnswer& answer, bool close) {
        if (!connected())
            return;
        if (answer.dropConnection) {
            m_socket->abort();
            return;
        }
        // Raw bytes replace head and body, and the connection is closed whatever the request
        // asked.
        if (!answer.raw.isEmpty()) {
            m_socket->write(answer.raw);
            m_socket->disconnectFromHost();
            return;
        }
        m_socket->write(head(answer, close) + answer.body);
        if (close)
            m_socket->disconnectFromHost();
    }

    // Sends the head at once and the body byte by byte; m_busy is set until the last byte.
    void trickle(const HttpAnswer& answer, bool close) {
        if (!connected())
            return;
        m_socket->write(head(answer, close));
        auto* timer = new QTimer(this);
        // The lambda is not mutable, so the counter lives behind a shared_ptr it can still change.
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, this, [this, timer, answer, close, sent] {
            // If the client leaves, the timer is removed and m_busy stays set.
            if (!connected()) {
                timer->deleteLater();
                return;
            }
            // E.g. body "abc" at 50 ms sends one byte at 50, 100 and 150 ms; the tick at 200 ms
            // removes the timer and resumes serving.
            if (*sent < answer.body.size()) {
                m_socket->write(answer.body.mid((*sent)++, 1));
                return;
            }
            timer->deleteLater();
            if (close)
                m_socket->disconnectFromHost();
            m_busy = false;
            serve();
        });
        timer->start(answer.trickle);
    }

    // Sends the head, then hands the connection to a thread of its own that writes the body
    // again and again in a tight loop, as a hostile server would; the connection answers nothing
    // else.
    void stream(const HttpAnswer& answer) {
        if (!connected())
            return;
        m_socket->write(head(answer, true));
        // Flushing writes the buffered head to the socket before the thread starts writing to the
        // descriptor directly.
        m_socket->flush();
        // The thread gets its own duplicate descriptor, which it closes itself, independent of the
        // QTcpSocket.
        const int descriptor = ::dup(int(m_socket->socketDescriptor()));
        if (descriptor < 0)
            return;
        // Counted before the thread starts, so the destructor cannot miss it.
        ++m_writers->running;
        // An empty body is replaced by 64 KiB of 'x' filler. The detached thread is tracked only
        // through Writers.
        std::thread(flood, descriptor, answer.body.isEmpty() ? QByteArray(64 * 1024, 'x') : answer.body, answer.chunked,
                    answer.watch, m_writers)
            .detach();
    }

    QPointer<QTcpSocket> m_socket;
    const Handler& m_handler;
    QByteArray m_buffer;
    bool m_busy = false;
    std::shared_ptr<DeferredAnswer> m_waiting; // the deferred answer the connection waits for
    std::shared_ptr<Writers> m_writers;
};

LoopbackHttpServer::LoopbackHttpServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(new QTcpServer(this)), m_writers(std::make_shared<Writers>()) {
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    delete m_server; // its connections use m_handler
    m_writers->stop = true;
    // Each flood loop sees stop within its 100 ms poll, so this wait ends once every thread has
    // closed its descriptor.
    while (m_writers->running > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool LoopbackHttpServer::listen(quint16 port) { return m_server->listen(QHostAddress::LocalHost, port); }

quint16 LoopbackHttpServer::port() const { return m_server->serverPort(); }

QUrl LoopbackHttpServer::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }

void LoopbackHttpServer::accept() {
    // All pending sockets are taken; each Connection is owned by its socket, not by the server.
    while (QTcpSocket* socket = m_server->nextPendingConnection())
        new Connection(socket, m_handler, m_writers);
}

QUrl LoopbackHttpServer::refusedURL() {
    // Binding port 0 yields a free port; closing the probe leaves nothing listening there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

} // namespace cadrix::test
