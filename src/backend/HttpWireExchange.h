#pragma once

#include "backend/HttpHead.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <functional>

class QTimer;

namespace cadrix {

// One HTTP/1.1 exchange of an http: or https: URL over a socket of its own, read under a cap where
// the bytes come in. The socket holds at most kReadChunkBytes that this side has not taken (the
// kernel's flow control then holds the sender back), and every read is decoded at once: a body
// sized by its length, sent in chunks or running until the connection closes counts against
// `maxBytes` as it is decoded, and the exchange ends the moment it passes the cap (or the length
// announced does, or a chunk announces more than the cap leaves room for). So an answer, however
// large, fast or endless, never holds more than the cap plus one read, whatever its framing, and
// however long the caller's thread is busy.
// Redirects follow the request's redirect policy (as the platform's network client reads it; none
// set: never to a less safe scheme) up to its maximum. The credentials are set again for each hop,
// for that hop only: "Authorization", "Cookie" and "apikey" go to the request's own origin alone,
// and the environment's proxy credentials to that proxy alone. A request whose header holds a
// control character is refused before anything is sent. Answers are asked for without
// compression (chunked, alone, is the only transfer coding taken), and the connection is closed
// after the exchange. The request's transfer time-out ends an exchange that stays silent that long, as a
// cancellation. Errors are told with the network client's own codes.
// Lives on one thread with an event loop; finished() is emitted once, after which the results
// hold and nothing more happens.
class HttpWireExchange final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kReadChunkBytes = 256 * 1024;
    // A head (or the trailers of a chunked body) larger than this is not an answer of any server
    // this application talks to.
    static constexpr qint64 kMaxHeadBytes = 64 * 1024;
    // A body kept in memory is given room for its whole cap at once up to this cap.
    static constexpr qint64 kMaxReservedBytes = 64 * 1024 * 1024;
    // Interim answers (100 Continue) taken before the real one; more is a server that never answers.
    static constexpr int kMaxInterimAnswers = 5;
    // Takes one chunk of the body, with the head; false stops the exchange.
    using Sink = std::function<bool(const QByteArray& chunk, const HttpHead& head)>;

    HttpWireExchange(QNetworkRequest request, QByteArray verb, QByteArray body, qint64 maxBytes, Sink sink = {},
                     QObject* parent = nullptr);
    ~HttpWireExchange() override;

    // Whether `url` is one this exchange speaks to (http: and https:).
    static bool handles(const QUrl& url);

    void start();
    // Ends the exchange now with OperationCanceledError (a no-op once finished).
    void abort();

    bool isFinished() const { return m_finished; }
    QNetworkReply::NetworkError error() const { return m_error; }
    QString errorString() const { return m_errorString; }
    const HttpHead& head() const { return m_head; }
    qint64 bytesRead() const { return m_bytesRead; }
    bool exceeded() const { return m_exceeded; }
    bool sinkRefused() const { return m_sinkRefused; }
    // Whether the whole answer arrived, well framed (whatever its status); false for an exchange
    // that failed, even after a valid head.
    bool answered() const { return m_answered; }
    // The body read so far, when no sink was given.
    QByteArray takeBody() { return std::exchange(m_body, {}); }

Q_SIGNALS:
    void finished();

private:
    enum class Stage { idle, connecting, head, body, done };
    enum class Framing { length, chunked, untilClose };
    enum class ChunkStage { size, data, dataEnd, trailers };

    void connectTo(const QUrl& url);
    void sendRequest();
    void readSocket();
    void socketClosed();
    void socketFailed(QAbstractSocket::SocketError error);
    void silenceTimedOut();
    // Works through m_input; false once the exchange has ended.
    bool parse();
    bool parseHead();
    bool parseChunked();
    bool beginBody();
    bool followRedirect(const QUrl& location);
    // Takes `size` bytes of the body at `data`; false once the exchange has ended.
    bool deliver(const char* data, qint64 size);
    void fail(QNetworkReply::NetworkError error, const QString& text);
    void complete();
    void closeSocket();

    QNetworkRequest m_request;
    // The address the request was made for; its credentials belong to this origin.
    const QUrl m_origin;
    // A hop went to another origin: no credential goes out any more.
    bool m_leftOrigin = false;
    QUrl m_url;
    QByteArray m_verb;
    QByteArray m_requestBody;
    qint64 m_maxBytes;
    Sink m_sink;
    int m_redirectsLeft;
    QAbstractSocket* m_socket = nullptr;
    QTimer* m_silence = nullptr;
    // An http request goes through the environment's HTTP proxy.
    bool m_viaHttpProxy = false;
    QByteArray m_proxyAuthorization;

    Stage m_stage = Stage::idle;
    QByteArray m_input;
    HttpHead m_head;
    QString m_reason;
    QByteArray m_location;
    QByteArray m_transferEncoding;
    Framing m_framing = Framing::untilClose;
    qint64 m_lengthLeft = 0;
    ChunkStage m_chunkStage = ChunkStage::size;
    qint64 m_chunkLeft = 0;
    qint64 m_trailerBytes = 0;
    int m_interimAnswers = 0;

    QByteArray m_body;
    qint64 m_bytesRead = 0;
    bool m_exceeded = false;
    bool m_sinkRefused = false;
    bool m_answered = false;
    bool m_finished = false;
    QNetworkReply::NetworkError m_error = QNetworkReply::NoError;
    QString m_errorString;
};

} // namespace cadrix
