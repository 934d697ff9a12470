#pragma once

#include <QByteArray>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

class QSslServer;
class QSslSocket;

namespace cadrix::test {

// An HTTPS server on 127.0.0.1 for tests, showing one of the test certificates in tests/support/tls
// (made by make-certificates.sh there): it answers every request with 200 and the body "ok", then
// closes the connection. It counts the request bytes that reach it over every connection, whether
// or not the client finished the handshake. Main thread.
class LoopbackTlsServer final : public QObject {
    Q_OBJECT
public:
    enum class Certificate {
        // For localhost and 127.0.0.1, signed by authority().
        trusted,
        // For wrong-name.example only, signed by authority().
        wrongName,
        // For localhost and 127.0.0.1, signed by authority(), expired in 2000.
        expired,
        // For localhost and 127.0.0.1, signed by its own key.
        selfSigned,
    };
    Q_ENUM(Certificate)

    explicit LoopbackTlsServer(Certificate certificate, QObject* parent = nullptr);

    // Listens on 127.0.0.1 at any free port; false when the certificate or key cannot be read.
    bool listen();
    // "https://<host>:<port>/"
    QUrl url(const QString& host = QStringLiteral("127.0.0.1")) const;

    // The test authority that signed every certificate but the self-signed one.
    static QSslCertificate authority();

    // Connections whose handshake began, and those of them that have ended since.
    int connections() const { return m_connections; }
    int closed() const { return m_closed; }
    // Request bytes read, after decryption, over all connections.
    qint64 requestBytes() const { return m_requestBytes; }

private:
    void serve(QSslSocket* socket);

    Certificate m_certificate;
    QSslServer* m_server;
    int m_connections = 0;
    int m_closed = 0;
    qint64 m_requestBytes = 0;
};

} // namespace cadrix::test
