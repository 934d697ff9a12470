#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <utility>

class QNetworkReply;

namespace cadrix {

// Reads a reply of the platform's network client (for the application, only addresses that are not
// HTTP: HTTP answers go through HttpWireExchange, since the platform's client may decode a fast
// chunked answer far ahead of its reader). Reads its body as it arrives, so that an answer, however long, fast or endless, costs no
// more memory than its cap. Three things together bound it where the bytes come in:
// - Qt's HTTP thread is asked to hold at most kReadChunkBytes of the body that this side has not
//   read yet (the reply's read buffer size);
// - every readyRead takes what has arrived;
// - the moment the count (or a Content-Length announced in the head) passes `maxBytes`, the reply
//   is aborted.
// The read buffer size does not hold Qt's HTTP thread back in every case: while the reply's thread
// does not turn its event loop, it may go on reading from the socket without limit. So the reply's
// thread must be one that never waits on other work: for the application's exchanges, the network
// thread (transferHttp), never the main thread.
// By default the bytes are kept for takeBody(); a `sink` receives each chunk instead (a download
// written to a file) and returns false to stop the transfer, which aborts the reply too.
//
// Make it right after the request is sent, and call readAvailable() once more when the reply has
// finished. The reader is a child of the reply and goes with it, so it may be read until the reply
// is deleted. The reply's thread.
class BoundedReplyReader final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kReadChunkBytes = 256 * 1024;
    // Takes one chunk of the body; false stops the transfer.
    using Sink = std::function<bool(const QByteArray& chunk)>;

    BoundedReplyReader(QNetworkReply* reply, qint64 maxBytes, Sink sink = {});

    // Takes what has arrived (a no-op once the reply was aborted here).
    void readAvailable();

    // The cap was passed, by the bytes counted or by the length the server announced; the reply
    // was aborted.
    bool exceeded() const { return m_exceeded; }
    // The sink returned false; the reply was aborted.
    bool sinkRefused() const { return m_sinkRefused; }
    qint64 bytesRead() const { return m_bytesRead; }
    qint64 maxBytes() const { return m_maxBytes; }
    // The body read so far, when no sink was given.
    QByteArray takeBody() { return std::exchange(m_body, {}); }
    // "The answer is larger than 8 MB", for a log line or an error text.
    QString exceededMessage() const { return exceededMessage(m_maxBytes); }
    static QString exceededMessage(qint64 maxBytes);
    // `bytes` as "8 MB", "512 MB", "4 KB".
    static QString sizeText(qint64 bytes);

private:
    void checkAnnouncedLength();
    void stop();

    QPointer<QNetworkReply> m_reply;
    qint64 m_maxBytes;
    Sink m_sink;
    QByteArray m_body;
    qint64 m_bytesRead = 0;
    bool m_exceeded = false;
    bool m_sinkRefused = false;
    bool m_stopped = false;
};

} // namespace cadrix
