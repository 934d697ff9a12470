#include "LoopbackTlsServer.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <memory>

namespace cadrix::test {

namespace {
QByteArray readFixture(const char* name) {
    QFile file(QStringLiteral(CADRIX_TEST_TLS_DIR "/") + QLatin1String(name));
    // A missing or unreadable file gives an empty array, which leaves the certificate or key null
    // so listen() returns false.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const char* fileOf(LoopbackTlsServer::Certificate certificate) {
    switch (certificate) {
    case LoopbackTlsServer::Certificate::trusted:
        return "trusted.pem";
    case LoopbackTlsServer::Certificate::wrongName:
        return "wrong-name.pem";
    case LoopbackTlsServer::Certificate::expired:
        return "expired.pem";
    case LoopbackTlsServer::Certificate::selfSigned:
        return "self-signed.pem";
    }
    // Reached only for a value outside the enumerators.
    return "";
}
} // namespace

LoopbackTlsServer::LoopbackTlsServer(Certificate certificate, QObject* parent)
    : QObject(parent), m_certificate(certificate), m_server(new QSslServer(this)) {
    // Every socket is followed from the start of its handshake, so a request sent on a connection
    // whose handshake the server thought complete is counted too.
    connect(m_server, &QSslServer::startedEncryptionHandshake, this, &LoopbackTlsServer::serve);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // Reparenting ties every socket's lifetime to the server; serve() was already attached
        // when its handshake began.
        while (QTcpSocket* socket = m_server->nextPendingConnection())
            socket->setParent(this);
    });
}

bool LoopbackTlsServer::listen() {
    const QSslCertificate certificate(readFixture(fileOf(m_certificate)));
    const QSslKey key(readFixture("key.pem"), QSsl::Ec);
    if (certificate.isNull() || key.isNull())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    // The server requests no client certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(configuration);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl LoopbackTlsServer::url(const QString& host) const {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    // The caller picks the host, so the same port can be reached under a name the certificate does
    // or does not cover.
    url.setPort(m_server->serverPort());
    url.setPath(QStringLiteral("/"));
    return url;
}

QSslCertificate LoopbackTlsServer::authority() { return QSslCertificate(readFixture("authority.pem")); }

void LoopbackTlsServer::serve(QSslSocket* socket) {
    ++m_connections;
    // disconnected and destroyed may both fire; the shared flag counts the socket as closed only
    // once.
    auto ended = std::make_shared<bool>(false);
    const auto end = [this, ended] {
        if (!std::exchange(*ended, true))
            ++m_closed;
    };
    connect(socket, &QAbstractSocket::disconnected, this, end);
    connect(socket, &QObject::destroyed, this, end);
    auto input = std::make_shared<QByteArray>();
    connect(socket, &QIODevice::readyRead, this, [this, socket, input] {
        const QByteArray bytes = socket->readAll();
        m_requestBytes += bytes.size();
        *input += bytes;
        // Bytes are counted before the head is complete; any request body is ignored.
        if (!input->contains("\r\n\r\n"))
            return;
        input->clear();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        socket->disconnectFromHost();
    });
}

} // namespace cadrix::test
