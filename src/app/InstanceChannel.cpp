#include "app/InstanceChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace cadrix {

namespace {
const QByteArray bringToFrontLine = QByteArrayLiteral("ordnexlabs099.Cadrix.bringToFront");
const QByteArray urlPrefix = QByteArrayLiteral("url ");
// One message is one short line; a peer that sends more, or stays silent, is dropped.
constexpr qint64 maxMessageBytes = 16 * 1024;
constexpr int idleConnectionMs = 5000;
} // namespace

QString InstanceChannel::defaultServerPath() {
    // The runtime folder belongs to the user alone (mode 0700); Qt makes one when the session has none.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/ordnexlabs099.Cadrix");
}

InstanceChannel::InstanceChannel(QString serverPath, QObject* parent) : QObject(parent), m_serverPath(std::move(serverPath)) {}

InstanceChannel::~InstanceChannel() {
    if (m_server)
        m_server->close();
}

InstanceChannel::Claim InstanceChannel::claim() {
    QDir().mkpath(QFileInfo(m_serverPath).absolutePath());
    auto lock = std::make_unique<QLockFile>(m_serverPath + QStringLiteral(".lock"));
    lock->setStaleLockTime(0); // stale only when the process that took it is gone
    if (!lock->tryLock(0))
        return lock->error() == QLockFile::LockFailedError ? Claim::another : Claim::unusable;
    m_lock = std::move(lock);

    // A socket file left by an instance that ended without closing it.
    QLocalServer::removeServer(m_serverPath);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_serverPath)) {
        delete server;
        return Claim::unusable;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
    return Claim::only;
}

void InstanceChannel::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(idleConnectionMs, socket, [socket] { socket->abort(); });
        read(socket);
    }
}

void InstanceChannel::read(QLocalSocket* socket) {
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine(maxMessageBytes);
        if (!line.endsWith('\n')) { // longer than any message: drop the peer, never a piece of it
            socket->abort();
            return;
        }
        line.chop(1);
        if (line == bringToFrontLine)
            emit bringToFrontReceived();
        else if (line.startsWith(urlPrefix))
            emit urlReceived(QString::fromUtf8(line.mid(urlPrefix.size())));
    }
    if (socket->bytesAvailable() >= maxMessageBytes)
        socket->abort();
}

bool InstanceChannel::sendBringToFront(int timeoutMs) { return send(bringToFrontLine, timeoutMs); }

bool InstanceChannel::sendURL(const QString& text, int timeoutMs) {
    QByteArray line = urlPrefix + text.toUtf8();
    if (line.contains('\n') || line.size() >= maxMessageBytes)
        return false;
    return send(line, timeoutMs);
}

bool InstanceChannel::send(const QByteArray& line, int timeoutMs) {
    // The first instance may hold the lock a moment before it listens: try again until the deadline.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_serverPath);
        if (socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 0))))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    socket.write(line + '\n');
    const bool written = socket.waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 1)));
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(200);
    return written || socket.bytesToWrite() == 0;
}

} // namespace cadrix
