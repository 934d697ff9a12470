#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class QLocalSocket;
class QLockFile;
class QSocketNotifier;

namespace cadrix {

// The channel between instances of the application for one user. The first instance takes a lock
// file and listens on a local socket in the user's runtime folder, which only that user can reach;
// a later instance finds the lock taken and forwards one message to the first: a request to bring
// the main window to the front, or the URL it was started with. A forwarded URL is only a text:
// the receiver decides what it means.
//
// The listening socket is never given up while the instance runs: peers are capped (the oldest is
// dropped past maxPeers), a failed accept (no file descriptor left) only pauses accepting, and a
// peer may send at most maxMessagesPerPeer messages. Bring-to-front requests are coalesced: one
// signal per turn of the event loop, however many arrived.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // The socket "<runtime folder>/ordnexlabs099.Cadrix"; its lock file is the same path plus ".lock".
    static QString defaultServerPath();

    static constexpr int maxPeers = 32;
    static constexpr int maxMessagesPerPeer = 16;

    explicit InstanceChannel(QString serverPath = defaultServerPath(), QObject* parent = nullptr);
    ~InstanceChannel() override;

    enum class Claim {
        only,      // no other instance holds the channel; this one now listens on it
        another,   // another instance holds the channel
        unusable,  // the lock or the socket could not be made: run alone, unreachable by others
    };
    Claim claim();

    // From a later instance: delivers one message to the instance that holds the channel, waiting
    // at most timeoutMs for it to accept. False when nothing could be delivered.
    bool sendBringToFront(int timeoutMs = 2000);
    bool sendURL(const QString& text, int timeoutMs = 2000);

    QString serverPath() const { return m_serverPath; }
    // Peers connected now.
    int peerCount() const { return int(m_peers.size()); }

signals:
    void bringToFrontReceived();
    void urlReceived(const QString& text);

private:
    bool send(const QByteArray& line, int timeoutMs);
    bool listen();
    void accept();
    void addPeer(int descriptor);
    void dropOldestPeer();
    void read(QLocalSocket* socket);
    void requestBringToFront();

    QString m_serverPath;
    std::unique_ptr<QLockFile> m_lock;
    int m_listener = -1;
    QSocketNotifier* m_acceptNotifier = nullptr;
    QList<QLocalSocket*> m_peers; // oldest first
    bool m_frontPending = false;
};

} // namespace cadrix
