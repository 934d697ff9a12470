#include "app/Updater.h"

#include "app/UpdateInstaller.h"
#include "app/UpdaterDelegate.h"
#include "backend/BoundedReplyReader.h"
#include "backend/HttpCancellation.h"
#include "backend/HttpExchange.h"
#include "backend/HttpTransfer.h"
#include "platform/SystemError.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QStorageInfo>
#include <QtConcurrent>

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cadrix {

using Choice = UpdaterUserDriver::Choice;

namespace {
QNetworkRequest requestFor(const QUrl& url, std::chrono::milliseconds silence) {
    QNetworkRequest request(url);
    request.setTransferTimeout(int(silence.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return request;
}

// "4 MB", "300 KB": a size for an error line.
QString sizeText(qint64 bytes) { return BoundedReplyReader::sizeText(bytes); }

bool succeeded(const HttpTransfer& transfer) { return transfer.error == QNetworkReply::NoError && transfer.head.isSuccess(); }

// A new file, readable only by the user, for a download that is not trusted yet.
struct StagingFile {
    int descriptor = -1;
    QString path;
    QString error;
};

// Creates the staging file at `path` exclusively, so that no byte can go through a link or into a
// file someone else prepared there. A regular file at `path` is what an interrupted download left
// and is removed first; anything else there (a link, a pipe) is left alone, and the download goes
// to a fresh name beside it instead.
StagingFile createStagingFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int descriptor = ::open(native.constData(), flags, S_IRUSR | S_IWUSR);
    if (descriptor < 0 && errno == EEXIST) {
        struct stat info {};
        if (::lstat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(native.constData()) == 0)
            descriptor = ::open(native.constData(), flags, S_IRUSR | S_IWUSR);
    }
    if (descriptor < 0 && errno == EEXIST) {
        QByteArray pattern = native + ".XXXXXX";
        descriptor = ::mkostemp(pattern.data(), O_CLOEXEC); // 0600, created exclusively
        if (descriptor >= 0)
            return {descriptor, QFile::decodeName(pattern), {}};
    }
    if (descriptor < 0)
        return {-1, {}, QString::fromLocal8Bit(std::strerror(errno))};
    return {descriptor, path, {}};
}

// The staging file as the network thread writes the download into it; shared with the download's
// own code, which closes it once the transfer has ended. Plain writes, so that a failure keeps its
// error number (a full disk is said as such).
class StagingOutput {
public:
    explicit StagingOutput(int descriptor) : m_descriptor(descriptor) {}
    ~StagingOutput() { close(); }
    StagingOutput(const StagingOutput&) = delete;
    StagingOutput& operator=(const StagingOutput&) = delete;

    bool write(const QByteArray& data) {
        const char* at = data.constData();
        qsizetype left = data.size();
        while (left > 0) {
            const ssize_t written = ::write(m_descriptor, at, size_t(left));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                m_error = errno;
                return false;
            }
            at += written;
            left -= written;
        }
        return true;
    }
    // False when the file could not be closed cleanly (its last bytes may be lost).
    bool close() {
        if (m_descriptor < 0)
            return true;
        const int result = ::close(m_descriptor);
        m_descriptor = -1;
        if (result != 0 && m_error == 0)
            m_error = errno;
        return result == 0;
    }
    // The error number of the failed write or close; 0 when none failed.
    int error() const { return m_error; }

private:
    int m_descriptor;
    int m_error = 0;
};
} // namespace

Updater::Updater(UpdaterUserDriver& driver, UpdaterDelegate& delegate, std::unique_ptr<UpdateInstaller> installer,
                 QByteArray publicKey, QString currentVersion, QObject* parent)
    : QObject(parent), m_driver(driver), m_delegate(delegate), m_installer(std::move(installer)),
      m_publicKey(std::move(publicKey)), m_currentVersion(std::move(currentVersion)) {}

Updater::~Updater() {
    if (m_transfer)
        m_transfer->cancel();
}

std::optional<QString> Updater::start() {
    if (sodium_init() < 0)
        return QStringLiteral("The signature library could not be initialised.");
    if (m_publicKey.isEmpty())
        return QStringLiteral("No key is configured to verify updates.");
    if (m_publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return QStringLiteral("The key configured to verify updates is not valid.");
    if (!m_installer)
        return QStringLiteral("Updates cannot be installed here.");
    m_started = true;
    QPointer<Updater> self(this);
    m_driver.permissionRequested([self](UpdaterUserDriver::PermissionResponse response) {
        if (self)
            self->m_automaticChecks = response.automaticUpdateChecks;
    });
    return std::nullopt;
}

void Updater::checkForUpdatesInBackground() { check(false); }

void Updater::checkForUpdates() { check(true); }

bool Updater::verifyFile(const QString& path, const QByteArray& signatureBase64, const QByteArray& publicKey) {
    if (sodium_init() < 0 || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    const auto signature = QByteArray::fromBase64Encoding(signatureBase64, QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != crypto_sign_BYTES)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Mapped rather than read, so a download of any size costs no memory of its own.
    const qint64 size = file.size();
    static const uchar nothing = 0;
    const uchar* data = size > 0 ? file.map(0, size) : &nothing;
    if (!data)
        return false;
    const bool verified =
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.decoded.constData()), data,
                                    quint64(size), reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
    if (size > 0)
        file.unmap(const_cast<uchar*>(data));
    return verified;
}

UpdaterUserDriver::Callback Updater::ender(quint64 session) {
    QPointer<Updater> self(this);
    return [self, session] {
        if (self && self->isCurrent(session))
            self->endSession();
    };
}

UpdaterUserDriver::Callback Updater::canceller(quint64 session, std::shared_ptr<bool> cancelled, bool dismiss) {
    QPointer<Updater> self(this);
    return [self, session, cancelled, dismiss] {
        if (!self || !self->isCurrent(session))
            return;
        *cancelled = true;
        if (self->m_transfer)
            self->m_transfer->cancel();
        self->endSession();
        if (dismiss)
            self->m_driver.dismissInstallation();
    };
}

void Updater::endSession() {
    m_session.reset();
    if (!m_stagedPath.isEmpty())
        QFile::remove(m_stagedPath);
    m_stagedPath.clear();
}

void Updater::fail(quint64 session, const QString& message) {
    if (!isCurrent(session))
        return;
    // A download that failed or did not verify is never kept.
    if (!m_stagedPath.isEmpty())
        QFile::remove(m_stagedPath);
    m_stagedPath.clear();
    m_driver.updaterError(message, ender(session));
}

QCoro::Task<void> Updater::check(bool userInitiated) {
    if (!m_started)
        co_return;
    if (m_session) {
        if (userInitiated)
            m_driver.updateInFocus();
        co_return;
    }
    if (!userInitiated && !m_automaticChecks)
        co_return;
    const quint64 session = ++m_sessionCounter;
    m_session = session;
    QPointer<Updater> self(this);
    auto cancelled = std::make_shared<bool>(false);
    if (userInitiated) {
        m_driver.userCheckStarted(canceller(session, cancelled, false));
    }

    const QUrl feed = m_delegate.feedURL();
    if (!feed.isValid() || feed.isEmpty()) {
        fail(session, QStringLiteral("No update feed is configured."));
        co_return;
    }
    QNetworkRequest feedRequest = requestFor(feed, m_requestTimeout);
    // The feed names what to install: it is read from its own origin only.
    keepRedirectsWithinOrigin(feedRequest);
    HttpTransferOptions options;
    // The feed is taken as it arrives and cut off the moment it passes its cap (or announces more).
    options.maxBytes = kMaxFeedBytes;
    // The feed is small: a server that keeps trickling it is cut off like a silent one.
    options.deadline = m_requestTimeout;
    options.cancellation = m_transfer = std::make_shared<HttpCancellation>();
    HttpTransfer transfer = co_await transferHttp(feedRequest, "GET", {}, options);
    if (!self)
        co_return;
    if (m_transfer == options.cancellation)
        m_transfer.reset();
    if (*cancelled || !isCurrent(session))
        co_return;
    if (transfer.exceeded) {
        fail(session, QStringLiteral("The update feed could not be loaded: it is larger than %1.").arg(sizeText(kMaxFeedBytes)));
        co_return;
    }
    if (transfer.pastDeadline || transfer.error == QNetworkReply::OperationCanceledError) {
        fail(session, QStringLiteral("The update feed could not be loaded: it did not arrive within %1 seconds.")
                          .arg(QString::number(double(m_requestTimeout.count()) / 1000.0)));
        co_return;
    }
    if (!succeeded(transfer)) {
        fail(session, QStringLiteral("The update feed could not be loaded: ") + transfer.errorString);
        co_return;
    }
    QString parseError;
    const std::optional<QList<AppcastItem>> items = AppcastItem::parseFeed(transfer.body, &parseError);
    if (!items) {
        fail(session, QStringLiteral("The update feed could not be read: ") + parseError);
        co_return;
    }
    std::optional<AppcastItem> newest;
    for (const AppcastItem& item : *items) {
        if (compareVersions(item.version, m_currentVersion) > 0 && (!newest || compareVersions(item.version, newest->version) > 0))
            newest = item;
    }
    if (!newest) {
        m_driver.updateNotFound(QStringLiteral("You are running the newest version."), ender(session));
        co_return;
    }
    const AppcastItem offered = *newest;
    const UpdaterUserDriver::UpdateState state{userInitiated};
    m_driver.updateFound(offered, state, [self, session, offered](Choice choice) {
        if (!self || !self->isCurrent(session))
            return;
        if (choice == Choice::install) {
            self->download(session, offered);
        } else {
            self->endSession();
            self->m_driver.dismissInstallation();
        }
    });
}

QCoro::Task<void> Updater::download(quint64 session, AppcastItem item) {
    QPointer<Updater> self(this);
    auto cancelled = std::make_shared<bool>(false);
    m_driver.downloadStarted(canceller(session, cancelled, true));
    if (!isCurrent(session) || *cancelled)
        co_return;

    // The download stops at the length the feed announced (or at the ceiling when it announced
    // none), and never fills the folder it is saved in.
    const QString stagingPath = m_installer->stagingPath();
    qint64 limit = item.length > 0 ? item.length : m_downloadCeiling;
    QString overLimit = item.length > 0
        ? QStringLiteral("The update could not be downloaded: the server sent more than the %1 the feed announced.").arg(sizeText(limit))
        : QStringLiteral("The update could not be downloaded: it is larger than %1.").arg(sizeText(limit));
    const QStorageInfo volume(QFileInfo(stagingPath).absolutePath());
    if (volume.isValid() && volume.isReady() && volume.bytesAvailable() < limit) {
        const qint64 free = volume.bytesAvailable();
        if (item.length > 0) {
            fail(session, QStringLiteral("The update could not be saved: it needs %1, and only %2 are free.")
                              .arg(sizeText(item.length), sizeText(free)));
            co_return;
        }
        limit = free;
        overLimit = QStringLiteral("The update could not be saved: only %1 are free.").arg(sizeText(free));
    }

    const StagingFile staging = createStagingFile(stagingPath);
    if (staging.descriptor < 0) {
        fail(session, QStringLiteral("The update could not be saved: ") + staging.error);
        co_return;
    }
    const QString path = staging.path;
    const auto output = std::make_shared<StagingOutput>(staging.descriptor);
    m_stagedPath = path; // removed when the session ends without installing

    bool lengthReported = false;
    const auto reportLength = [&](const HttpHead& head) {
        if (lengthReported || !head.isSuccess())
            return;
        lengthReported = true;
        m_driver.expectedContentLength(head.contentLength ? quint64(*head.contentLength) : quint64(item.length));
    };
    HttpTransferOptions options;
    // Written to the staging file as it arrives, and cut off the moment it passes `limit` (or
    // announces more).
    options.maxBytes = limit;
    options.sink = [output](const QByteArray& data, const HttpHead& head) {
        if (!head.isSuccess())
            return true; // an error page is not the update
        return output->write(data);
    };
    options.progress = [&, self](const HttpHead& head, qint64 bytes) {
        if (!self || *cancelled || !isCurrent(session) || !head.isSuccess())
            return;
        reportLength(head);
        m_driver.dataReceived(quint64(bytes));
    };
    options.cancellation = m_transfer = std::make_shared<HttpCancellation>();
    const HttpTransfer transfer = co_await transferHttp(requestFor(item.url, m_requestTimeout), "GET", {}, options);
    if (!self)
        co_return;
    if (m_transfer == options.cancellation)
        m_transfer.reset();
    if (*cancelled || !isCurrent(session))
        co_return;
    const bool tooLarge = transfer.exceeded;
    if (!tooLarge && succeeded(transfer))
        reportLength(transfer.head);
    // Every byte on disk now, or the cause (a full disk) said as such rather than as a bad signature.
    const bool closed = output->close();
    const bool writeFailed = transfer.sinkRefused || (!closed && !tooLarge);
    if (tooLarge) {
        fail(session, overLimit);
        co_return;
    }
    if (writeFailed) {
        fail(session, QStringLiteral("The update could not be saved: ") + systemErrorText(output->error()));
        co_return;
    }
    if (!succeeded(transfer)) {
        // Not cancelled by the user (handled above): the transfer stayed silent too long.
        const QString reason = transfer.error == QNetworkReply::OperationCanceledError
            ? QStringLiteral("the server sent nothing for %1 seconds.").arg(QString::number(double(m_requestTimeout.count()) / 1000.0))
            : transfer.error != QNetworkReply::NoError
            ? transfer.errorString
            : QStringLiteral("HTTP status ") + QString::number(transfer.head.status.value_or(0));
        fail(session, QStringLiteral("The update could not be downloaded: ") + reason);
        co_return;
    }

    // Nothing downloaded is trusted before its signature has been checked.
    m_driver.extractionStarted();
    const QByteArray signature = item.edSignature;
    const QByteArray key = m_publicKey;
    QFuture<bool> verification = QtConcurrent::run([path, signature, key] { return verifyFile(path, signature, key); });
    const bool verified = co_await verification;
    if (!self || !isCurrent(session))
        co_return;
    if (!verified) {
        fail(session, QStringLiteral("The update is improperly signed and could not be validated."));
        co_return;
    }
    m_driver.extractionProgress(1.0);
    m_driver.readyToInstall([self, session](Choice choice) {
        if (!self || !self->isCurrent(session))
            return;
        if (choice == Choice::install) {
            self->install(session);
        } else {
            self->endSession();
            self->m_driver.dismissInstallation();
        }
    });
}

void Updater::install(quint64 session) {
    m_driver.installing(false, [] {});
    if (!isCurrent(session) || m_stagedPath.isEmpty())
        return;
    if (const std::optional<QString> error = m_installer->install(m_stagedPath)) {
        fail(session, QStringLiteral("The update could not be installed: ") + *error);
        return;
    }
    m_stagedPath.clear();
    m_installer->relaunch();
    m_driver.installedAndRelaunched(true, ender(session));
}

} // namespace cadrix
