#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace cadrix {

// The channel between instances of the application for one user. The first instance takes a lock
// file and listens on a local socket in the user's runtime folder, which only that user can reach;
// a later instance finds the lock taken and forwards one message to the first: a request to bring
// the main window to the front, or the URL it was started with. A forwarded URL is only a text:
// the receiver decides what it means.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // The socket "<runtime folder>/ordnexlabs099.Cadrix"; its lock file is the same path plus ".lock".
    static QString defaultServerPath();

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

signals:
    void bringToFrontReceived();
    void urlReceived(const QString& text);

private:
    bool send(const QByteArray& line, int timeoutMs);
    void accept();
    void read(QLocalSocket* socket);

    QString m_serverPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace cadrix
