#include "backend/HttpTransfer.h"

#include "backend/BoundedReplyReader.h"
#include "backend/HttpCancellation.h"
#include "backend/HttpWireExchange.h"
#include "platform/PrivateThreadPool.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <deque>

namespace cadrix {

class HttpTransferJob;

namespace {

// The thread every exchange runs on, with the one network client of the process. Started on first
// use; stopped (its exchanges aborted) with the other threads of our own at the end of the application.
class NetworkThread final : public QThread {
public:
    // The running thread; null once the application object is gone (or before it exists).
    static NetworkThread* shared() {
        QMutexLocker lock(&s_mutex);
        if (!s_thread && QCoreApplication::instance()) {
            s_thread = new NetworkThread;
            s_thread->setObjectName(QStringLiteral("network"));
            s_thread->start();
            stopWithTheBackgroundThreads(&NetworkThread::stopShared);
        }
        return s_thread;
    }

    // The exchanges of one origin (scheme, host and port) that hold a connection, and the ones
    // waiting for a place, in the order they came.
    struct Origin {
        int open = 0;
        std::deque<HttpTransferJob*> waiting;
    };

    // On this thread only.
    QNetworkAccessManager* manager() const { return m_manager; }
    QObject* exchanges() const { return m_exchanges; }
    bool isClosing() const { return m_closing; }
    QHash<QString, Origin>& origins() { return m_origins; }

protected:
    void run() override {
        QNetworkAccessManager manager;
        QObject exchanges; // goes before the manager, aborting what is still in flight
        m_manager = &manager;
        m_exchanges = &exchanges;
        exec();
        // Exchanges asked for but not begun end at once; the others end with their parent.
        m_closing = true;
        QCoreApplication::sendPostedEvents();
    }

private:
    static void stopShared() {
        QMutexLocker lock(&s_mutex);
        if (!s_thread)
            return;
        s_thread->quit();
        s_thread->wait();
        delete s_thread;
        s_thread = nullptr;
    }

    static inline QMutex s_mutex;
    static inline NetworkThread* s_thread = nullptr;
    QNetworkAccessManager* m_manager = nullptr;
    QObject* m_exchanges = nullptr;
    bool m_closing = false;
    QHash<QString, Origin> m_origins;
};

// The origin an exchange's connections are counted under: that of its first leg (redirects
// included); empty for an address that is not HTTP.
QString originOf(const QUrl& url) {
    if (!HttpWireExchange::handles(url))
        return {};
    const QString scheme = url.scheme().toLower();
    return QStringLiteral("%1://%2:%3").arg(scheme, url.host(), QString::number(url.port(scheme == u"https" ? 443 : 80)));
}

HttpTransfer cancelledTransfer() {
    HttpTransfer out;
    out.cancelled = true;
    out.error = QNetworkReply::OperationCanceledError;
    out.errorString = QStringLiteral("The request was cancelled");
    return out;
}

HttpHead headOf(const QNetworkReply* reply) {
    HttpHead head;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        head.status = status.toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        head.contentLength = length.toLongLong();
    return head;
}

} // namespace

// One exchange. Made on the caller's thread, then lives on the network thread: it sends the
// request, reads the answer through a BoundedReplyReader as it arrives, and hands the end to the
// caller through a future.
class HttpTransferJob final : public QObject {
    Q_OBJECT
public:
    // `reportsProgress`: chunksTaken tells of what the sink took.
    HttpTransferJob(QNetworkRequest request, QByteArray verb, QByteArray body, const HttpTransferOptions& options,
                    bool reportsProgress)
        : m_request(std::move(request)), m_verb(std::move(verb)), m_body(std::move(body)), m_maxBytes(options.maxBytes),
          m_deadline(options.deadline), m_sink(options.sink), m_reportsProgress(reportsProgress) {
        m_promise.start();
    }

    ~HttpTransferJob() override {
        leaveOrigin();
        if (m_done)
            return;
        // The network thread is closing with the exchange in flight, or waiting for a place.
        HttpTransfer out = cancelledTransfer();
        if (m_wire) {
            disconnect(m_wire, nullptr, this, nullptr);
            m_wire->abort();
            out.error = m_wire->error();
            out.errorString = m_wire->errorString();
        }
        if (m_reply) {
            disconnect(m_reply, nullptr, this, nullptr);
            m_reply->abort();
            out.error = m_reply->error();
            out.errorString = m_reply->errorString();
            delete m_reply;
        }
        deliver(std::move(out));
    }

    QFuture<HttpTransfer> future() { return m_promise.future(); }

    // On the network thread.
    void start() {
        auto* network = static_cast<NetworkThread*>(thread());
        setParent(network->exchanges());
        if (m_cancelled || network->isClosing()) {
            deliver(cancelledTransfer());
            deleteLater();
            return;
        }
        // At most kHttpConnectionsPerOrigin exchanges of one origin are open at once; the others
        // wait for a place in the order they came, and their deadline counts from when they get it.
        m_origin = originOf(m_request.url());
        if (!m_origin.isEmpty()) {
            NetworkThread::Origin& origin = network->origins()[m_origin];
            if (origin.open >= kHttpConnectionsPerOrigin) {
                origin.waiting.push_back(this);
                m_waiting = true;
                return;
            }
            ++origin.open;
            m_holdsPlace = true;
        }
        begin();
    }

    // On the network thread, with a place among its origin's connections.
    void begin() {
        auto* network = static_cast<NetworkThread*>(thread());
        if (m_deadline.count() > 0) {
            auto* timer = new QTimer(this);
            timer->setSingleShot(true);
            connect(timer, &QTimer::timeout, this, [this] {
                m_pastDeadline = true;
                abortExchange();
            });
            timer->start(m_deadline);
            m_timer = timer;
        }
        if (HttpWireExchange::handles(m_request.url())) {
            HttpWireExchange::Sink sink;
            if (m_sink) {
                sink = [this](const QByteArray& chunk, const HttpHead& head) {
                    if (!m_sink(chunk, head))
                        return false;
                    if (m_reportsProgress)
                        noteProgress(head, chunk.size());
                    return true;
                };
            }
            m_wire = new HttpWireExchange(std::move(m_request), std::move(m_verb), std::exchange(m_body, {}), m_maxBytes,
                                          std::move(sink), this);
            connect(m_wire, &HttpWireExchange::finished, this, &HttpTransferJob::finish, Qt::QueuedConnection);
            m_wire->start();
            return;
        }
        // Addresses that are not HTTP (a file, data in the address itself) stay with the platform's
        // client; nothing remote answers them.
        m_reply = m_verb == "GET" && m_body.isEmpty() ? network->manager()->get(m_request)
                                                     : network->manager()->sendCustomRequest(m_request, m_verb, m_body);
        m_body = {};
        connect(m_reply, &QNetworkReply::finished, this, &HttpTransferJob::finish);
        BoundedReplyReader::Sink sink;
        if (m_sink) {
            sink = [this](const QByteArray& chunk) {
                const HttpHead head = headOf(m_reply);
                if (!m_sink(chunk, head))
                    return false;
                if (m_reportsProgress)
                    noteProgress(head, chunk.size());
                return true;
            };
        }
        m_reader = new BoundedReplyReader(m_reply, m_maxBytes, std::move(sink));
        if (m_reply->isFinished())
            QMetaObject::invokeMethod(this, &HttpTransferJob::finish, Qt::QueuedConnection);
    }

    // On the network thread, queued from the caller's cancellation.
    void cancel() {
        m_cancelled = true;
        if (m_waiting) {
            // Sends nothing.
            leaveOrigin();
            deliver(cancelledTransfer());
            deleteLater();
        } else if (!m_done) {
            abortExchange();
        }
    }

Q_SIGNALS:
    void chunksTaken(const cadrix::HttpHead& head, qint64 bytes);

private:
    // Progress is told once for all the chunks one read of the socket held, not chunk by chunk:
    // an answer in tiny chunks would otherwise post an event per byte to the caller's thread.
    void noteProgress(const HttpHead& head, qint64 bytes) {
        if (m_progressBytes == 0)
            QMetaObject::invokeMethod(this, &HttpTransferJob::tellProgress, Qt::QueuedConnection);
        m_progressHead = head;
        m_progressBytes += bytes;
    }
    void tellProgress() {
        if (m_progressBytes > 0)
            Q_EMIT chunksTaken(m_progressHead, std::exchange(m_progressBytes, 0));
    }
    // Leaves its origin's line, or gives its place to the first that waits there (none once the
    // network thread is closing: those are ended).
    void leaveOrigin() {
        if (!m_waiting && !m_holdsPlace)
            return;
        auto* network = static_cast<NetworkThread*>(thread());
        const auto found = network->origins().find(m_origin);
        NetworkThread::Origin& origin = *found;
        if (std::exchange(m_waiting, false))
            std::erase(origin.waiting, this);
        if (std::exchange(m_holdsPlace, false)) {
            --origin.open;
            if (!network->isClosing() && !origin.waiting.empty()) {
                HttpTransferJob* next = origin.waiting.front();
                origin.waiting.pop_front();
                next->m_waiting = false;
                next->m_holdsPlace = true;
                ++origin.open;
                next->begin();
            }
        }
        if (origin.open == 0 && origin.waiting.empty())
            network->origins().erase(found);
    }

    void abortExchange() {
        if (m_wire)
            m_wire->abort();
        else if (m_reply)
            m_reply->abort();
    }

    void finish() {
        if (m_done || (!m_wire && !m_reply))
            return;
        if (m_timer)
            m_timer->stop();
        leaveOrigin();
        if (m_wire) {
            finishWith(*m_wire, m_wire->head());
        } else {
            m_reader->readAvailable();
            tellProgress();
            finishWith(*m_reader, headOf(m_reply), m_reply->error(), m_reply->errorString(), m_reply->error() == QNetworkReply::NoError);
            m_reply->deleteLater();
            m_reply = nullptr;
        }
        deleteLater();
    }

    // Hands the end to the caller, as `source` (the exchange or the reply's reader) counted it.
    template <typename Source>
    void finishWith(Source& source, const HttpHead& head, QNetworkReply::NetworkError error, const QString& errorString,
                    bool complete) {
        HttpTransfer out;
        out.error = error;
        out.errorString = errorString;
        out.head = head;
        out.complete = complete;
        out.bytesRead = source.bytesRead();
        out.exceeded = source.exceeded();
        out.sinkRefused = source.sinkRefused();
        out.pastDeadline = m_pastDeadline;
        out.cancelled = m_cancelled;
        if (!m_sink)
            out.body = source.takeBody();
        deliver(std::move(out));
    }
    void finishWith(HttpWireExchange& wire, const HttpHead& head) {
        tellProgress();
        finishWith(wire, head, wire.error(), wire.errorString(), wire.answered());
    }

    void deliver(HttpTransfer out) {
        m_done = true;
        m_promise.addResult(std::move(out));
        m_promise.finish();
    }

    QNetworkRequest m_request;
    QByteArray m_verb;
    QByteArray m_body;
    qint64 m_maxBytes;
    std::chrono::milliseconds m_deadline;
    std::function<bool(const QByteArray&, const HttpHead&)> m_sink;
    bool m_reportsProgress;
    QPromise<HttpTransfer> m_promise;
    QNetworkReply* m_reply = nullptr;
    BoundedReplyReader* m_reader = nullptr;
    HttpWireExchange* m_wire = nullptr;
    QTimer* m_timer = nullptr;
    bool m_pastDeadline = false;
    bool m_cancelled = false;
    bool m_done = false;
    HttpHead m_progressHead;
    qint64 m_progressBytes = 0;
    QString m_origin;
    // In its origin's line / holding one of its origin's places.
    bool m_waiting = false;
    bool m_holdsPlace = false;
};

QCoro::Task<HttpTransfer> transferHttp(QNetworkRequest request, QByteArray verb, QByteArray body, HttpTransferOptions options) {
    NetworkThread* network = NetworkThread::shared();
    if (!network || (options.cancellation && options.cancellation->isCancelled()))
        co_return cancelledTransfer();
    auto* job = new HttpTransferJob(std::move(request), std::move(verb), std::move(body), options, bool(options.progress));
    QFuture<HttpTransfer> done = job->future();
    // Progress comes to this thread through a receiver that goes with this call, so none arrives
    // after it.
    std::unique_ptr<QObject> progressReceiver;
    if (options.progress) {
        progressReceiver = std::make_unique<QObject>();
        QObject::connect(job, &HttpTransferJob::chunksTaken, progressReceiver.get(), options.progress, Qt::QueuedConnection);
    }
    job->moveToThread(network);
    if (options.cancellation)
        QObject::connect(options.cancellation.get(), &HttpCancellation::cancelled, job, &HttpTransferJob::cancel,
                         Qt::QueuedConnection);
    QMetaObject::invokeMethod(job, &HttpTransferJob::start, Qt::QueuedConnection);
    co_return co_await done;
}

} // namespace cadrix

#include "HttpTransfer.moc"
