#include "app/InstanceChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace cadrix {

namespace {
const QByteArray bringToFrontLine = QByteArrayLiteral("ordnexlabs099.Cadrix.bringToFront");
const QByteArray urlPrefix = QByteArrayLiteral("url ");
// One message is one short line; a peer that sends more, or stays silent, is dropped.
constexpr qint64 maxMessageBytes = 16 * 1024;
constexpr int idleConnectionMs = 5000;
constexpr int acceptPauseMs = 100;
} // namespace

QString InstanceChannel::defaultServerPath() {
    // The runtime folder belongs to the user alone (mode 0700); Qt makes one when the session has none.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/ordnexlabs099.Cadrix");
}

InstanceChannel::InstanceChannel(QString serverPath, QObject* parent) : QObject(parent), m_serverPath(std::move(serverPath)) {}

InstanceChannel::~InstanceChannel() {
    for (QLocalSocket* peer : std::exchange(m_peers, {})) {
        disconnect(peer, nullptr, this, nullptr);
        peer->abort();
    }
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(QFile::encodeName(m_serverPath).constData());
    }
}

InstanceChannel::Claim InstanceChannel::claim() {
    QDir().mkpath(QFileInfo(m_serverPath).absolutePath());
    auto lock = std::make_unique<QLockFile>(m_serverPath + QStringLiteral(".lock"));
    lock->setStaleLockTime(0); // stale only when the process that took it is gone
    if (!lock->tryLock(0))
        return lock->error() == QLockFile::LockFailedError ? Claim::another : Claim::unusable;
    m_lock = std::move(lock);
    return listen() ? Claim::only : Claim::unusable;
}

bool InstanceChannel::listen() {
    const QByteArray path = QFile::encodeName(m_serverPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return false;
    // A socket file left by an instance that ended without closing it; we hold the lock.
    ::unlink(path.constData());
    // The socket file is made reachable by this user alone from the start.
    const mode_t previousMask = ::umask(0077);
    const bool bound = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::umask(previousMask);
    if (!bound || ::listen(listener, 64) != 0) {
        ::close(listener);
        return false;
    }
    m_listener = listener;
    m_acceptNotifier = new QSocketNotifier(qintptr(listener), QSocketNotifier::Read, this);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &InstanceChannel::accept);
    return true;
}

void InstanceChannel::accept() {
    for (;;) {
        const int descriptor = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            addPeer(descriptor);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        // No descriptor left (or another passing failure): make room and try again a little later,
        // still listening. The waiting connections stay queued meanwhile.
        dropOldestPeer();
        m_acceptNotifier->setEnabled(false);
        QTimer::singleShot(acceptPauseMs, this, [this] { m_acceptNotifier->setEnabled(true); });
        return;
    }
}

void InstanceChannel::addPeer(int descriptor) {
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(qintptr(descriptor))) {
        ::close(descriptor);
        delete socket;
        return;
    }
    if (m_peers.size() >= maxPeers)
        dropOldestPeer();
    m_peers.append(socket);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        m_peers.removeOne(socket);
        socket->deleteLater();
    });
    QTimer::singleShot(idleConnectionMs, socket, [socket] { socket->abort(); });
    read(socket);
}

void InstanceChannel::dropOldestPeer() {
    if (m_peers.isEmpty())
        return;
    QLocalSocket* oldest = m_peers.takeFirst();
    oldest->abort(); // closes its descriptor at once
    oldest->deleteLater();
}

void InstanceChannel::requestBringToFront() {
    if (m_frontPending)
        return;
    m_frontPending = true;
    QTimer::singleShot(0, this, [this] {
        m_frontPending = false;
        emit bringToFrontReceived();
    });
}

void InstanceChannel::read(QLocalSocket* socket) {
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine(maxMessageBytes);
        if (!line.endsWith('\n')) { // longer than any message: drop the peer, never a piece of it
            socket->abort();
            return;
        }
        const int received = socket->property("messages").toInt() + 1;
        socket->setProperty("messages", received);
        if (received > maxMessagesPerPeer) { // a real peer sends one message
            socket->abort();
            return;
        }
        line.chop(1);
        if (line == bringToFrontLine)
            requestBringToFront();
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
