#include "LoopbackTlsServer.h"
#include "backend/HttpExchange.h"

#include <QCoroTask>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QtTest>
#include <memory>
#include <optional>

using namespace cadrix;
using test::LoopbackTlsServer;

namespace {
constexpr auto kNetworkWait = 30'000;

// Starts a GET of `url` and keeps its reply in `out` once it has come.
QCoro::Task<void> send(QUrl url, std::shared_ptr<std::optional<HttpReply>> out) {
    *out = co_await sendHttpRequest(QNetworkRequest(url), "GET");
}
} // namespace

class TestHttpTls : public QObject {
    Q_OBJECT
private slots:
    // The client trusts the test authority alone, through the default configuration every socket
    // starts from, as it trusts the system's authorities outside tests.
    void initTestCase() {
        QVERIFY2(QSslSocket::supportsSsl(), "TLS is not available");
        const QSslCertificate authority = LoopbackTlsServer::authority();
        QVERIFY(!authority.isNull());
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates({authority});
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

    // An https exchange succeeds only with a certificate that a trusted authority signed, for the
    // host asked for, and that is still valid; otherwise it fails before a byte of the request
    // reaches the server.
    void aServerIsTrustedOnlyWithAValidCertificateForItsHost_data() {
        QTest::addColumn<LoopbackTlsServer::Certificate>("certificate");
        QTest::addColumn<QString>("host");
        // Empty when trusted; else what the failure names.
        QTest::addColumn<QString>("refusal");
        using Certificate = LoopbackTlsServer::Certificate;
        QTest::newRow("signed by the authority, by address") << Certificate::trusted << "127.0.0.1" << QString();
        QTest::newRow("signed by the authority, by name") << Certificate::trusted << "localhost" << QString();
        QTest::newRow("for another name") << Certificate::wrongName << "localhost" << "host name did not match";
        QTest::newRow("expired") << Certificate::expired << "127.0.0.1" << "has expired";
        QTest::newRow("self-signed") << Certificate::selfSigned << "127.0.0.1" << "self-signed";
    }
    void aServerIsTrustedOnlyWithAValidCertificateForItsHost() {
        QFETCH(LoopbackTlsServer::Certificate, certificate);
        QFETCH(QString, host);
        QFETCH(QString, refusal);
        LoopbackTlsServer server(certificate);
        QVERIFY(server.listen());
        auto reply = std::make_shared<std::optional<HttpReply>>();
        send(server.url(host), reply);
        QTRY_VERIFY_WITH_TIMEOUT(reply->has_value(), kNetworkWait);
        const HttpReply& got = **reply;
        if (refusal.isEmpty()) {
            QVERIFY2(!got.transportFailed, qPrintable(got.transportError));
            QCOMPARE(got.status, 200);
            QCOMPARE(got.body, QByteArray("ok"));
            return;
        }
        QVERIFY(got.transportFailed);
        QVERIFY2(got.transportError.contains(refusal), qPrintable(got.transportError));
        QCOMPARE(got.ending, HttpReply::Ending::noAnswer);
        QVERIFY(!got.status);
        // The client reached the server and left: whatever it sent has been read.
        QVERIFY(server.connections() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(server.closed(), server.connections(), kNetworkWait);
        QCOMPARE(server.requestBytes(), 0);
    }
};

QTEST_GUILESS_MAIN(TestHttpTls)
#include "tst_httptls.moc"
