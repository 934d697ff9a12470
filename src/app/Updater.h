#pragma once

#include "app/AppcastItem.h"
#include "app/UpdaterUserDriver.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>

namespace cadrix {

class HttpCancellation;
class UpdateInstaller;
class UpdaterDelegate;

// Keeps the application current: reads the appcast, offers the newest version above the running
// one, downloads it with progress, verifies its Ed25519 signature against the configured public
// key, and only then installs it and relaunches. A download that does not verify (or with no
// valid key) is deleted and never installed. Every step is reported to the user driver; one
// update session runs at a time and lasts until the driver acknowledges or dismisses it. Main
// thread only; the feed and the download run on the network thread (transferHttp), where the
// download is also written to its file.
class Updater final : public QObject {
    Q_OBJECT
public:
    Updater(UpdaterUserDriver& driver, UpdaterDelegate& delegate, std::unique_ptr<UpdateInstaller> installer,
            QByteArray publicKey, QString currentVersion, QObject* parent = nullptr);
    ~Updater() override;

    // Asks the driver for permission and makes checks possible; the error's description when
    // the updater cannot work (no valid verification key).
    std::optional<QString> start();
    // A quiet check: runs only when started, allowed to check automatically, and idle.
    void checkForUpdatesInBackground();
    // A check the user asked for; while a session runs, its update is brought into focus instead.
    void checkForUpdates();

    bool sessionInProgress() const { return m_session.has_value(); }

    // How long the feed may take in all, and how long a download may stay silent (60 s).
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }

    // No feed is larger than this; a larger (or endless) one fails the check.
    static constexpr qint64 kMaxFeedBytes = 4 * 1024 * 1024;
    // A download whose enclosure announces no length stops at this size (never past the free space
    // of the folder it is saved in either way). Settable for tests.
    static constexpr qint64 kDefaultDownloadCeiling = 512LL * 1024 * 1024;
    void setDownloadCeiling(qint64 bytes) { m_downloadCeiling = bytes; }

    // The signature check on its own: `signatureBase64` over the file at `path` with `publicKey`.
    // Blocking; the file is mapped into memory, not read.
    static bool verifyFile(const QString& path, const QByteArray& signatureBase64, const QByteArray& publicKey);

private:
    QCoro::Task<void> check(bool userInitiated);
    QCoro::Task<void> download(quint64 session, AppcastItem item);
    void install(quint64 session);
    void fail(quint64 session, const QString& message);
    // A callback that ends `session` if it is still the current one.
    UpdaterUserDriver::Callback ender(quint64 session);
    // A callback that stops `session`'s transfer and ends it (and dismisses it, when asked).
    UpdaterUserDriver::Callback canceller(quint64 session, std::shared_ptr<bool> cancelled, bool dismiss);
    bool isCurrent(quint64 session) const { return m_session == session; }
    void endSession();

    UpdaterUserDriver& m_driver;
    UpdaterDelegate& m_delegate;
    std::unique_ptr<UpdateInstaller> m_installer;
    QByteArray m_publicKey;
    QString m_currentVersion;
    bool m_started = false;
    bool m_automaticChecks = false;
    std::optional<quint64> m_session;
    quint64 m_sessionCounter = 0;
    std::shared_ptr<HttpCancellation> m_transfer; // ends the feed or download in flight
    QString m_stagedPath;
    std::chrono::milliseconds m_requestTimeout{60'000};
    qint64 m_downloadCeiling = kDefaultDownloadCeiling;
};

} // namespace cadrix
