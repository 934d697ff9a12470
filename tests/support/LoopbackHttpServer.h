#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace cadrix::test {

// One request as the server received it.
struct HttpRequestRecord {
    QByteArray method;
    QString path; // without the query
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case, values as sent
    QByteArray body;

    // The first value of header `name` (any case); empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The body as a JSON object; empty when it is not one.
    QJsonObject json() const;
};

struct HttpAnswer;

// An answer decided after the request has arrived: the server keeps the request open until
// send() is called (from the server's thread). A connection waiting for it answers nothing else.
class DeferredAnswer {
public:
    void send(const struct HttpAnswer& answer);
    bool isSent() const { return m_sent != nullptr; }
    // Whether the client closed the connection while the answer was still awaited (it gave up on
    // the request).
    bool isAbandoned() const { return m_abandoned; }

private:
    friend class LoopbackHttpServer;
    std::shared_ptr<struct HttpAnswer> m_sent;
    bool m_abandoned = false;
    std::function<void(const struct HttpAnswer&)> m_responder;
};

// One answer of the server.
struct HttpAnswer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = QByteArrayLiteral("application/json");
    // The answer leaves this long after the request arrived (real time).
    std::chrono::milliseconds delay{0};
    // When set, the status line and headers leave at once and the body one byte at a time, this
    // long apart (real time): a server that is never silent yet never done.
    std::chrono::milliseconds trickle{0};
    // Instead of answering, the server closes the connection.
    bool dropConnection = false;
    // The body never ends: after the head (no Content-Length) the server keeps sending `body`
    // (or filler bytes) over and over until the client goes away, from a thread of its own in a
    // tight loop, as fast as the socket takes it.
    bool endless = false;
    // An endless body is sent as chunks ("Transfer-Encoding: chunked") rather than unframed.
    bool chunked = false;
    // When set, follows an endless answer: the bytes that left for the client (the kernel took
    // them), and whether the client closed the connection; readable from any thread.
    struct StreamWatch {
        std::atomic<qint64> sent{0};
        std::atomic<bool> clientGone{false};
    };
    std::shared_ptr<StreamWatch> watch;
    // When set, the whole answer, head included, is these bytes as they stand (a server whose
    // framing breaks), and the connection is closed after them.
    QByteArray raw;
    // Further header lines, as sent (a redirect's "Location", for example).
    QList<QPair<QByteArray, QByteArray>> headers;
    // When set, the answer is the one given later to deferred->send(); the fields above are unused.
    std::shared_ptr<DeferredAnswer> deferred;

    static HttpAnswer json(const QJsonValue& value, int status = 200);
    // A redirect with `status` (301, 302, 307, 308) to `location`.
    static HttpAnswer redirect(const QUrl& location, int status = 307);
};

// A minimal HTTP/1.1 server on 127.0.0.1 for tests and developer tools: keep-alive connections,
// bodies sized by Content-Length, and answers that may be delayed without blocking the event loop
// (other connections are served meanwhile). Every request is passed to the handler in arrival
// order. Main thread.
class LoopbackHttpServer final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpAnswer(const HttpRequestRecord&)>;

    explicit LoopbackHttpServer(Handler handler, QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    struct Writers;

    // Listens on 127.0.0.1 at `port` (0: any free port).
    bool listen(quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QUrl url() const;

    // A loopback URL on which nothing listens (a refused connection).
    static QUrl refusedURL();

private:
    class Connection;
    void accept();

    Handler m_handler;
    QTcpServer* m_server;
    std::shared_ptr<Writers> m_writers;
};

} // namespace cadrix::test
