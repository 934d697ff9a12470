#include "RemoteHttpServer.h"
#include "backend/HttpCancellation.h"
#include "backend/HttpExchange.h"
#include "backend/HttpTransfer.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <atomic>
#include <cstdio>
#include <optional>

using namespace cadrix;
using namespace std::chrono_literals;
using Watch = test::HttpAnswer::StreamWatch;

namespace {
// Starts a GET of `url` and keeps its reply in `out` once it has come.
QCoro::Task<void> send(QUrl url, qint64 cap, std::optional<HttpReply>& out, std::shared_ptr<HttpCancellation> cancellation = {}) {
    out = co_await sendHttpRequest(QNetworkRequest(url), "GET", {}, cap, std::move(cancellation));
}

// Runs a download of `url` into a sink that keeps nothing; `progress` counts what the caller was
// told of, `out` keeps the end.
QCoro::Task<void> download(QUrl url, std::shared_ptr<std::atomic<qint64>> progress, std::optional<HttpTransfer>& out,
                           std::shared_ptr<HttpCancellation> cancellation = {}) {
    HttpTransferOptions options;
    options.maxBytes = 1LL << 40;
    options.sink = [](const QByteArray&, const HttpHead&) { return true; };
    options.progress = [progress](const HttpHead&, qint64 bytes) { *progress += bytes; };
    options.cancellation = std::move(cancellation);
    out = co_await transferHttp(QNetworkRequest(url), "GET", {}, std::move(options));
}

// Sends `verb` to `url`, with a body of 200 KB for a POST, and keeps the reply in `out`.
QCoro::Task<void> sendWithBody(QUrl url, QByteArray verb, qint64 cap, std::shared_ptr<std::optional<HttpReply>> out) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QByteArray body;
    if (verb == "POST")
        body = QByteArray(200 * 1024, 'p');
    *out = co_await sendHttpRequest(request, verb, body, cap);
}

test::HttpAnswer silence() {
    test::HttpAnswer answer;
    answer.delay = 60s;
    return answer;
}

// Sets http_proxy and no_proxy for the life of this object, and puts back what they were.
class ProxyEnvironment {
public:
    ProxyEnvironment(const QByteArray& proxy, const QByteArray& noProxy) {
        qputenv("http_proxy", proxy);
        qputenv("no_proxy", noProxy);
    }
    ~ProxyEnvironment() {
        for (const auto& [name, value] : {std::pair{"http_proxy", m_proxy}, std::pair{"no_proxy", m_noProxy}}) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    QByteArray m_proxy = qgetenv("http_proxy");
    QByteArray m_noProxy = qgetenv("no_proxy");
};

constexpr const char* kQuitChild = "CADRIX_TEST_QUIT_WITH_EXCHANGES";

// The application quits while exchanges are in flight: a download of an endless answer, and a
// request to a silent server. Returns the process's exit code.
int quitWithExchangesInFlight(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto watch = std::make_shared<Watch>();
    test::RemoteHttpServer endless(test::endlessAnswer(watch));
    test::RemoteHttpServer silent(silence());
    std::optional<HttpReply> request;
    std::optional<HttpTransfer> transfer;
    auto progress = std::make_shared<std::atomic<qint64>>(0);
    send(silent.url(), kMaxAnswerBytes, request);
    download(endless.url(), progress, transfer);
    QTimer::singleShot(300ms, &app, [&] {
        if (watch->sent > 0 && *progress > 0 && !request && !transfer)
            std::puts("in flight at quit");
        QCoreApplication::quit();
    });
    const int code = app.exec();
    if (request || transfer)
        std::puts("a caller came back after the quit");
    std::fflush(stdout);
    return code;
}

// A GET under the no-less-safe redirect policy, carrying the three credentials a caller sets.
std::optional<HttpReply> getWithCredentials(const QUrl& url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("Authorization", "Bearer token");
    request.setRawHeader("Cookie", "session=1");
    request.setRawHeader("apikey", "key");
    std::optional<HttpReply> reply;
    QCoro::waitFor([&]() -> QCoro::Task<void> { reply = co_await sendHttpRequest(request, "GET"); }());
    return reply;
}

} // namespace

class TestHttpExchange : public QObject {
    Q_OBJECT
private slots:
    // The caller's thread is blocked while an endless answer comes in: the answer is still counted
    // where it arrives and cut off near its cap, so the server stops sending; nothing piles up for
    // the caller to find when it wakes, and the caller then learns why it ended.
    void anEndlessAnswerIsCutNearTheCapWhileTheCallerIsBlocked() {
        auto watch = std::make_shared<Watch>();
        test::RemoteHttpServer server(test::endlessAnswer(watch));
        const qint64 cap = 1024 * 1024;
        std::optional<HttpReply> reply;
        send(server.url(), cap, reply);
        test::turnUntilSending(*watch);
        test::blockWhileSending(*watch, 512LL * 1024 * 1024);
        // Beyond the cap, no more than the sockets' own buffers on both sides held.
        const qint64 sent = watch->sent;
        QVERIFY2(watch->clientGone, qPrintable(QStringLiteral("still open after %1 bytes").arg(sent)));
        QVERIFY2(sent < cap + 32 * 1024 * 1024, qPrintable(QString::number(sent)));
        QTRY_VERIFY(reply.has_value());
        QVERIFY(reply->transportFailed);
        QCOMPARE(reply->transportError, QStringLiteral("The answer is larger than 1 MB"));
        QCOMPARE(reply->ending, HttpReply::Ending::answered);
    }

    // A hostile server writes an endless body in a tight loop, as fast as the loopback takes it,
    // in chunks or unframed, while the caller's thread is blocked: the answer is still cut near its
    // cap where it is decoded, so the server could send little more than the sockets' own buffers
    // hold beyond it.
    void aFloodedAnswerIsCutNearTheCapWhateverItsFraming_data() {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<QByteArray>("verb");
        QTest::newRow("chunked POST") << true << QByteArray("POST");
        QTest::newRow("chunked GET") << true << QByteArray("GET");
        QTest::newRow("unframed POST") << false << QByteArray("POST");
    }
    void aFloodedAnswerIsCutNearTheCapWhateverItsFraming() {
        QFETCH(bool, chunked);
        QFETCH(QByteArray, verb);
        auto watch = std::make_shared<Watch>();
        test::HttpAnswer answer = test::endlessAnswer(watch);
        answer.chunked = chunked;
        test::RemoteHttpServer server(answer);
        const qint64 cap = 1024 * 1024;
        auto reply = std::make_shared<std::optional<HttpReply>>();
        sendWithBody(server.url(), verb, cap, reply);
        test::turnUntilSending(*watch);
        test::blockWhileSending(*watch, 1024LL * 1024 * 1024);
        const qint64 sent = watch->sent;
        QVERIFY2(watch->clientGone, qPrintable(QStringLiteral("still open after %1 bytes").arg(sent)));
        QVERIFY2(sent < cap + 32 * 1024 * 1024, qPrintable(QString::number(sent)));
        QTRY_VERIFY_WITH_TIMEOUT(reply->has_value(), 30'000);
        QVERIFY((*reply)->transportFailed);
        QCOMPARE((*reply)->transportError, QStringLiteral("The answer is larger than 1 MB"));
    }

    // The caller cancels (a search typed past, a window closed) while the server is silent, or
    // while the answer is coming: the exchange ends as cancelled, and the connection is closed.
    void aCancelledRequestEndsAsCancelled() {
        test::RemoteHttpServer server(silence());
        auto cancellation = std::make_shared<HttpCancellation>();
        std::optional<HttpReply> reply;
        send(server.url(), kMaxAnswerBytes, reply, cancellation);
        QTest::qWait(50);
        QVERIFY(!reply);
        cancellation->cancel();
        QTRY_VERIFY(reply.has_value());
        QVERIFY(reply->transportFailed);
        QCOMPARE(reply->ending, HttpReply::Ending::cancelled);
    }
    void aCancelledDownloadStopsMidAnswer() {
        auto watch = std::make_shared<Watch>();
        test::RemoteHttpServer server(test::endlessAnswer(watch));
        auto cancellation = std::make_shared<HttpCancellation>();
        auto progress = std::make_shared<std::atomic<qint64>>(0);
        std::optional<HttpTransfer> transfer;
        download(server.url(), progress, transfer, cancellation);
        QTRY_VERIFY(*progress > 0);
        cancellation->cancel();
        QTRY_VERIFY(transfer.has_value());
        QVERIFY(transfer->cancelled);
        QCOMPARE(transfer->error, QNetworkReply::OperationCanceledError);
        QTRY_VERIFY(watch->clientGone);
    }

    // A user whose network is reached through the HTTP proxy named in http_proxy: the request goes
    // to the proxy whole, with its target in absolute form, and the proxy's answer is the reply.
    // An address the proxy is not for (no_proxy) is asked directly.
    void anHttpRequestGoesThroughTheEnvironmentsProxy() {
        QTcpServer proxy;
        QVERIFY(proxy.listen(QHostAddress::LocalHost));
        QByteArray received;
        connect(&proxy, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* socket = proxy.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&received, socket] {
                received += socket->readAll();
                if (received.contains("\r\n\r\n"))
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nproxied");
            });
        });
        const ProxyEnvironment environment("http://127.0.0.1:" + QByteArray::number(proxy.serverPort()), "direct.invalid");

        std::optional<HttpReply> reply;
        send(QUrl(QStringLiteral("http://proxied.invalid:8080/a/b?c=d")), kMaxAnswerBytes, reply);
        QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), 30'000);
        QVERIFY2(received.startsWith("GET http://proxied.invalid:8080/a/b?c=d HTTP/1.1\r\n"), received.constData());
        QVERIFY2(received.contains("\r\nHost: proxied.invalid:8080\r\n"), received.constData());
        QVERIFY2(!reply->transportFailed, qPrintable(reply->transportError));
        QCOMPARE(reply->status, std::optional<int>(200));
        QCOMPARE(reply->body, QByteArray("proxied"));

        received.clear();
        reply.reset();
        send(QUrl(QStringLiteral("http://direct.invalid/")), kMaxAnswerBytes, reply);
        QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), 30'000);
        QVERIFY(reply->transportFailed);
        QCOMPARE(received, QByteArray());
    }

    // A plain http request through a proxy with a user and password, redirected by it to another
    // origin reached directly (an icon service that sends the browser on to its image host): the
    // proxy's credentials go to the proxy alone, and the caller's credentials stay with the
    // request's own origin; each hop gets only what is its own.
    void aRedirectCarriesNoCredentialToItsTarget() {
        QList<test::HttpRequestRecord> atTarget;
        QList<test::HttpRequestRecord> atProxy;
        test::LoopbackHttpServer target([&](const test::HttpRequestRecord& request) {
            atTarget << request;
            test::HttpAnswer answer;
            answer.body = "icon";
            return answer;
        });
        QVERIFY(target.listen());
        test::LoopbackHttpServer proxy([&](const test::HttpRequestRecord& request) {
            atProxy << request;
            return test::HttpAnswer::redirect(QUrl(target.url().toString() + "/icon.png"), 302);
        });
        QVERIFY(proxy.listen());
        const ProxyEnvironment environment("http://alice:s3cret@127.0.0.1:" + QByteArray::number(proxy.port()), "127.0.0.1");

        const std::optional<HttpReply> reply = getWithCredentials(QUrl(QStringLiteral("http://icons.invalid/s2/favicons?domain=a.example")));
        QVERIFY2(!reply->transportFailed, qPrintable(reply->transportError));
        QCOMPARE(reply->body, QByteArray("icon"));

        QCOMPARE(atProxy.size(), 1);
        QCOMPARE(atProxy[0].header("proxy-authorization"), QByteArray("Basic YWxpY2U6czNjcmV0"));
        QCOMPARE(atProxy[0].header("apikey"), QByteArray("key"));
        QCOMPARE(atTarget.size(), 1);
        for (const QByteArray name : {"proxy-authorization", "authorization", "cookie", "apikey"})
            QVERIFY2(!atTarget[0].hasHeader(name), name.constData());
    }

    // Once a redirect has left the request's origin, a later hop back to it carries no credential:
    // the path it comes back to was chosen by the other host.
    void credentialsDoNotComeBackWithARedirectToTheOrigin() {
        QList<test::HttpRequestRecord> atOrigin;
        QUrl away;
        test::LoopbackHttpServer origin([&](const test::HttpRequestRecord& request) {
            atOrigin << request;
            if (atOrigin.size() == 1)
                return test::HttpAnswer::redirect(away, 302);
            test::HttpAnswer answer;
            answer.body = "back";
            return answer;
        });
        QVERIFY(origin.listen());
        test::LoopbackHttpServer other([&](const test::HttpRequestRecord&) {
            return test::HttpAnswer::redirect(QUrl(origin.url().toString() + "/chosen-by-other"), 302);
        });
        QVERIFY(other.listen());
        away = QUrl(other.url().toString() + "/away");

        const std::optional<HttpReply> reply = getWithCredentials(QUrl(origin.url().toString() + "/start"));
        QVERIFY2(!reply->transportFailed, qPrintable(reply->transportError));
        QCOMPARE(reply->body, QByteArray("back"));
        QCOMPARE(atOrigin.size(), 2);
        QCOMPARE(atOrigin[0].header("authorization"), QByteArray("Bearer token"));
        for (const QByteArray name : {"authorization", "cookie", "apikey"})
            QVERIFY2(!atOrigin[1].hasHeader(name), name.constData());
    }

    // An answer whose framing breaks after a valid head is a failed exchange, whatever status the
    // head carried: never a success with the body read so far.
    void anAnswerWhoseFramingBreaksIsAFailedExchange_data() {
        QTest::addColumn<QByteArray>("raw");
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n";
        QTest::newRow("chunk size not hex") << chunked + "zz\r\nworld\r\n0\r\n\r\n";
        QTest::newRow("negative chunk size") << chunked + "-5\r\nworld\r\n0\r\n\r\n";
        QTest::newRow("chunk size too large") << chunked + "10000000000000000\r\nworld\r\n0\r\n\r\n";
        QTest::newRow("no line end after a chunk") << chunked + "5\r\nworldX\r\n0\r\n\r\n";
        QTest::newRow("trailers past the limit") << chunked + "0\r\n" + QByteArray("X-Pad: " + QByteArray(100, 'a') + "\r\n").repeated(1000) + "\r\n";
        QTest::newRow("length no number") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello");
        QTest::newRow("two lengths that differ") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 3\r\n\r\nhello");
        QTest::newRow("error status") << QByteArray("HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\n");
    }
    void anAnswerWhoseFramingBreaksIsAFailedExchange() {
        QFETCH(QByteArray, raw);
        test::HttpAnswer answer;
        answer.raw = raw;
        test::RemoteHttpServer server(answer);
        std::optional<HttpReply> reply;
        send(server.url(), kMaxAnswerBytes, reply);
        QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), 30'000);
        QVERIFY(reply->transportFailed);
        QCOMPARE(reply->status, std::nullopt);
        QCOMPARE(reply->body, QByteArray());
    }

    // A download told of its progress as it comes: an answer in one-byte chunks is told once per
    // read of the socket, not once per chunk, and every byte is told.
    void progressIsToldOncePerReadNotPerChunk() {
        constexpr int chunks = 20'000;
        test::HttpAnswer answer;
        answer.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray("1\r\nx\r\n").repeated(chunks) + "0\r\n\r\n";
        test::RemoteHttpServer server(answer);
        int calls = 0;
        qint64 told = 0;
        std::optional<HttpTransfer> transfer;
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            HttpTransferOptions options;
            options.maxBytes = 1024 * 1024;
            options.sink = [](const QByteArray&, const HttpHead&) { return true; };
            options.progress = [&](const HttpHead&, qint64 bytes) {
                ++calls;
                told += bytes;
            };
            transfer = co_await transferHttp(QNetworkRequest(server.url()), "GET", {}, std::move(options));
        }());
        QCOMPARE(transfer->error, QNetworkReply::NoError);
        QCOMPARE(told, qint64(chunks));
        QVERIFY2(calls < 100, qPrintable(QString::number(calls)));
    }

    // The application quits with exchanges in flight: the process ends cleanly, and no caller is
    // resumed into the closing application.
    void quittingWithExchangesInFlightEndsCleanly() {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kQuitChild, "1");
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30'000));
        const QByteArray out = child.readAllStandardOutput();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(out.contains("in flight at quit"), out.constData());
        QVERIFY2(!out.contains("came back"), out.constData());
        QCOMPARE(child.readAllStandardError(), QByteArray());
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kQuitChild))
        return quitWithExchangesInFlight(argc, argv);
    QCoreApplication app(argc, argv);
    TestHttpExchange test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_httpexchange.moc"
