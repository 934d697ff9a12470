#pragma once

#include "LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace cadrix::test {

// A loopback server on a thread of its own, as a remote one: it keeps sending while the test's
// thread is busy or blocked.
class RemoteHttpServer {
public:
    explicit RemoteHttpServer(HttpAnswer answer) {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(&m_context, [this, answer] {
            m_server = new LoopbackHttpServer([answer](const HttpRequestRecord&) { return answer; });
            m_server->listen();
            m_url = m_server->url();
        }, Qt::BlockingQueuedConnection);
    }
    ~RemoteHttpServer() {
        QMetaObject::invokeMethod(&m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    RemoteHttpServer(const RemoteHttpServer&) = delete;
    RemoteHttpServer& operator=(const RemoteHttpServer&) = delete;
    QUrl url() const { return m_url; }

private:
    QThread m_thread;
    QObject m_context;
    LoopbackHttpServer* m_server = nullptr;
    QUrl m_url;
};

// An answer that never ends, followed by `watch`.
inline HttpAnswer endlessAnswer(const std::shared_ptr<HttpAnswer::StreamWatch>& watch) {
    HttpAnswer answer;
    answer.endless = true;
    answer.body = QByteArray(64 * 1024, 'x');
    answer.contentType = QByteArrayLiteral("application/octet-stream");
    answer.watch = watch;
    return answer;
}

// Turns this thread's event loop until the answer followed by `watch` begins to leave, and not a
// turn more.
inline void turnUntilSending(const HttpAnswer::StreamWatch& watch) {
    QElapsedTimer waited;
    waited.start();
    while (watch.sent == 0 && waited.elapsed() < 10'000)
        QCoreApplication::processEvents();
}

// Blocks this thread, without a turn of its event loop (as a long layout or a slow disk would),
// until the client has closed the connection, the server has sent nothing more for two seconds
// (the client holds back but stays), or it has sent `ceiling`.
inline void blockWhileSending(const HttpAnswer::StreamWatch& watch, qint64 ceiling) {
    QElapsedTimer total, still;
    total.start();
    still.start();
    qint64 last = -1;
    while (!watch.clientGone && watch.sent < ceiling && total.elapsed() < 30'000) {
        QThread::msleep(10);
        if (watch.sent != last) {
            last = watch.sent;
            still.restart();
        } else if (still.elapsed() > 2000) {
            return;
        }
    }
}

} // namespace cadrix::test
