#include "backend/HttpWireExchange.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>
#include <memory>

using namespace cadrix;

namespace {
// A server on `address` (127.0.0.1 unless given) that answers every request with `pieces`, each sent on its own some
// milliseconds after the last (so each reaches the client as a read of its own), and then closes
// the connection or, with `keepOpen`, leaves it open. Keeps every request as it arrived.
class ScriptedServer : public QObject {
public:
    ScriptedServer(QList<QByteArray> pieces, bool keepOpen, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
        : m_pieces(std::move(pieces)), m_keepOpen(keepOpen) {
        QVERIFY(m_server.listen(address));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    QUrl url(const QString& path = QStringLiteral("/")) const {
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(m_server.serverAddress().toString());
        url.setPort(m_server.serverPort());
        url.setPath(path);
        return url;
    }
    QList<QByteArray> requests;
    // Answers for later requests (a redirect's target), in order; the last one repeats.
    QList<QList<QByteArray>> later;

private:
    void serve(QTcpSocket* socket) {
        auto input = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, input] {
            *input += socket->readAll();
            const qsizetype end = input->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            qint64 length = 0;
            for (const QByteArray& line : input->left(end).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            if (input->size() < end + 4 + length)
                return;
            requests << *input;
            input->clear();
            QList<QByteArray> pieces = m_pieces;
            if (requests.size() > 1 && !later.isEmpty())
                pieces = later.value(requests.size() - 2, later.last());
            sendPieces(socket, pieces, 0);
        });
    }
    void sendPieces(QTcpSocket* socket, QList<QByteArray> pieces, qsizetype index) {
        if (index == pieces.size()) {
            if (!m_keepOpen)
                socket->disconnectFromHost();
            return;
        }
        socket->write(pieces[index]);
        socket->flush();
        QTimer::singleShot(20, socket, [this, socket, pieces, index] { sendPieces(socket, pieces, index + 1); });
    }

    QTcpServer m_server;
    QList<QByteArray> m_pieces;
    bool m_keepOpen;
};

struct Outcome {
    QNetworkReply::NetworkError error;
    std::optional<int> status;
    QByteArray body;
};

Outcome run(QNetworkRequest request, QByteArray verb = "GET", QByteArray body = {}) {
    request.setTransferTimeout(20'000);
    HttpWireExchange exchange(std::move(request), std::move(verb), std::move(body), 1024 * 1024);
    int finishedCount = 0;
    QObject::connect(&exchange, &HttpWireExchange::finished, [&] { ++finishedCount; });
    exchange.start();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(exchange.isFinished(), 30'000); }();
    QTest::qWait(50);
    [&] { QCOMPARE(finishedCount, 1); }();
    return {exchange.error(), exchange.head().status, exchange.takeBody()};
}
} // namespace

class TestHttpWireExchange : public QObject {
    Q_OBJECT
private slots:
    // How the answer's body is framed and cut into reads: the body is decoded whole, and an answer
    // cut short by the server is a failure, never a shorter success.
    void theAnswerIsDecodedWhateverItsFramingAndReads_data() {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<bool>("keepOpen");
        QTest::addColumn<int>("error");
        QTest::addColumn<QByteArray>("body");
        const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        QTest::newRow("sized, split, kept open") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Le", "ngth: 11\r\n\r\nhello", " world"}
                                                 << true << int(QNetworkReply::NoError) << QByteArray("hello world");
        QTest::newRow("sized, cut short") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello"} << false
                                          << int(QNetworkReply::RemoteHostClosedError) << QByteArray("hello");
        QTest::newRow("unframed, until close") << QList<QByteArray>{"HTTP/1.1 200 OK\r\n\r\nhel", "lo"} << false
                                               << int(QNetworkReply::NoError) << QByteArray("hello");
        QTest::newRow("chunked: sizes split, upper case, extensions, trailers")
            << QList<QByteArray>{chunkedHead + "1", "A;name=\"v\"\r\n0123456789", "abcdefghijklmnop\r", "\n0;last\r\nX-Sum: 1\r\n", "\r\n"}
            << true << int(QNetworkReply::NoError) << QByteArray("0123456789abcdefghijklmnop");
        QTest::newRow("chunked: last chunk alone in its read") << QList<QByteArray>{chunkedHead + "5\r\nhello\r\n", "0\r\n\r\n"} << true
                                                                << int(QNetworkReply::NoError) << QByteArray("hello");
        QTest::newRow("chunked: cut short") << QList<QByteArray>{chunkedHead + "a\r\nhello"} << false
                                            << int(QNetworkReply::RemoteHostClosedError) << QByteArray("hello");
        QTest::newRow("no content, kept open") << QList<QByteArray>{"HTTP/1.1 204 No Content\r\n\r\n"} << true << int(QNetworkReply::NoError)
                                               << QByteArray();
        QTest::newRow("interim answer first") << QList<QByteArray>{"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}
                                              << true << int(QNetworkReply::NoError) << QByteArray("ok");
        // The framing a head announces is read whole, or refused.
        const int broken = int(QNetworkReply::ProtocolFailure);
        const QByteArray chunkedBody = "5\r\nhello\r\n0\r\n\r\n";
        QTest::newRow("two equal lengths") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello"}
                                           << true << int(QNetworkReply::NoError) << QByteArray("hello");
        QTest::newRow("two lengths that differ") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 5\r\n\r\nhello"}
                                                 << true << broken << QByteArray();
        QTest::newRow("chunked, any case") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: Chunked\r\n\r\n" + chunkedBody} << true
                                           << int(QNetworkReply::NoError) << QByteArray("hello");
        QTest::newRow("codings on two lines, chunked first")
            << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n" + chunkedBody} << false
            << broken << QByteArray();
        QTest::newRow("chunked, then another coding") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n" + chunkedBody}
                                                      << false << broken << QByteArray();
        QTest::newRow("another coding, then chunked") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + chunkedBody}
                                                      << false << broken << QByteArray();
        QTest::newRow("a coding that holds the word") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: xchunked\r\n\r\n" + chunkedBody}
                                                      << false << broken << QByteArray();
        QTest::newRow("interim answers without end")
            << QList<QByteArray>{QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(50) + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}
            << true << broken << QByteArray();
    }
    void theAnswerIsDecodedWhateverItsFramingAndReads() {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(bool, keepOpen);
        QFETCH(int, error);
        QFETCH(QByteArray, body);
        ScriptedServer server(pieces, keepOpen);
        const Outcome outcome = run(QNetworkRequest(server.url()));
        QCOMPARE(int(outcome.error), error);
        QCOMPARE(outcome.body, body);
    }

    // An IPv6 address is asked with its host in brackets, and its port, in the Host header.
    void anIpv6AddressIsNamedInBracketsInTheHostHeader() {
        ScriptedServer server({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}, false, QHostAddress(QHostAddress::LocalHostIPv6));
        const Outcome outcome = run(QNetworkRequest(server.url(QStringLiteral("/six"))));
        QCOMPARE(outcome.error, QNetworkReply::NoError);
        QCOMPARE(server.requests.size(), 1);
        const QByteArray expected = "GET /six HTTP/1.1\r\nHost: [::1]:" + QByteArray::number(server.url().port()) + "\r\n";
        QVERIFY2(server.requests[0].startsWith(expected), server.requests[0].constData());
    }

    // A header that holds a control character (a hostile token with a line break in it) would
    // write lines of its own into the head: the exchange is refused and nothing is sent.
    void aHeaderWithAControlCharacterIsNeverSent_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("line break in a token") << QByteArray("Authorization") << QByteArray("Bearer abc\r\nX-Injected: 1");
        QTest::newRow("bare line feed") << QByteArray("Authorization") << QByteArray("Bearer abc\nX-Injected: 1");
        QTest::newRow("nul") << QByteArray("apikey") << QByteArray("key\0more", 8);
        QTest::newRow("delete") << QByteArray("Cookie") << QByteArray("a=1\x7f");
        QTest::newRow("line break in a name") << QByteArray("X-A\r\nX-Injected") << QByteArray("1");
    }
    void aHeaderWithAControlCharacterIsNeverSent() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        ScriptedServer server({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}, false);
        QNetworkRequest request(server.url());
        request.setRawHeader(name, value);
        const Outcome outcome = run(request);
        QCOMPARE(outcome.error, QNetworkReply::ProtocolInvalidOperationError);
        QCOMPARE(outcome.status, std::nullopt);
        QTest::qWait(50);
        QCOMPARE(server.requests, QList<QByteArray>());
    }

    // A large request body leaves whole, behind a head that frames it; a redirect relative to the
    // address is followed, a 303 as a GET without the body, a 307 with the method and body kept.
    void theRequestLeavesWholeAndRedirectsKeepOrDropItsBody_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("secondLine");
        QTest::addColumn<bool>("bodyKept");
        QTest::newRow("303") << 303 << QByteArray("GET /next?x=1 HTTP/1.1") << false;
        QTest::newRow("302") << 302 << QByteArray("GET /next?x=1 HTTP/1.1") << false;
        QTest::newRow("307") << 307 << QByteArray("POST /next?x=1 HTTP/1.1") << true;
        QTest::newRow("308") << 308 << QByteArray("POST /next?x=1 HTTP/1.1") << true;
    }
    void theRequestLeavesWholeAndRedirectsKeepOrDropItsBody() {
        QFETCH(int, status);
        QFETCH(QByteArray, secondLine);
        QFETCH(bool, bodyKept);
        ScriptedServer server({"HTTP/1.1 " + QByteArray::number(status) + " Moved\r\nLocation: next?x=1\r\nContent-Length: 0\r\n\r\n"}, false);
        server.later = {{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone"}};
        const QByteArray body(3 * 1024 * 1024 + 7, 'b');
        QNetworkRequest request(server.url(QStringLiteral("/dir/first")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        const Outcome outcome = run(request, "POST", body);
        QCOMPARE(outcome.error, QNetworkReply::NoError);
        QCOMPARE(outcome.body, QByteArray("done"));
        QCOMPARE(server.requests.size(), 2);
        QVERIFY(server.requests[0].startsWith("POST /dir/first HTTP/1.1\r\n"));
        QVERIFY(server.requests[0].endsWith("\r\n\r\n" + body));
        const QByteArray second = server.requests[1];
        QVERIFY2(second.startsWith(secondLine.replace("/next", "/dir/next") + "\r\n"), second.left(200).constData());
        QCOMPARE(second.endsWith("\r\n\r\n" + body), bodyKept);
        QCOMPARE(second.toLower().contains("content-type:"), bodyKept);
    }
};

QTEST_GUILESS_MAIN(TestHttpWireExchange)
#include "tst_httpwireexchange.moc"
