#include "history/BrowserHistoryService.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/SystemError.h"
#include "platform/UserDefaults.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cadrix {

using namespace std::chrono_literals;

namespace {

QThreadPool& historyThreadPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return *pool;
}

// A private folder for one load: "cadrix_" + raw value + "_" + seconds + a unique suffix,
// readable by the user only.
std::optional<QString> makeTemporaryFolder(const QString& parent, BrowserKind browser, const QDateTime& now,
                                           QString* error) {
    if (!QDir().mkpath(parent)) {
        *error = QStringLiteral("The folder “%1” could not be created.").arg(parent);
        return std::nullopt;
    }
    const QString name = QStringLiteral("cadrix_%1_%2_").arg(browser.rawValue()).arg(now.toSecsSinceEpoch());
    QByteArray pattern = QFile::encodeName(QDir(parent).filePath(name + QStringLiteral("XXXXXX")));
    if (!::mkdtemp(pattern.data())) {
        *error = QStringLiteral("The folder “%1” could not be created: %2").arg(name, systemErrorText(errno));
        return std::nullopt;
    }
    return QFile::decodeName(pattern);
}

bool copyBytes(int from, int to) {
    bool kernelCopy = true;
    char buffer[1 << 16];
    for (;;) {
        if (kernelCopy) {
            const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t(1) << 30, 0);
            if (n > 0)
                continue;
            if (n == 0)
                return true;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                return false;
            kernelCopy = false;
        }
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
    }
}

} // namespace

BrowserHistoryService::BrowserHistoryService(QObject* parent)
    : BrowserHistoryService(backgroundLoader(), Clock::shared(), parent) {}

BrowserHistoryService::BrowserHistoryService(Loader loader, Clock& clock, QObject* parent)
    : QObject(parent), m_loader(std::move(loader)), m_clock(clock),
      m_lastKnownBrowser(BrowserKind::selectedBrowser()) {}

BrowserHistoryService::~BrowserHistoryService() {
    if (m_pollCancelled)
        *m_pollCancelled = true;
}

QCoro::Task<void> BrowserHistoryService::loadOnStart() { co_await reloadEntries(); }

QCoro::Task<void> BrowserHistoryService::reloadEntries() {
    setLoading(true);
    const BrowserKind browser = BrowserKind::selectedBrowser();
    m_lastKnownBrowser = browser;
    const quint64 load = ++m_newestLoad;
    QPointer<BrowserHistoryService> self(this);
    const QFuture<HistoryReadResult> pending = m_loader(browser);
    const QFuture<void> done(pending);
    co_await done;
    // A newer load started meanwhile (a refresh, a poll, another browser): it alone decides what
    // the list holds, so an older, slower answer can never bring back stale entries.
    if (!self || load != m_newestLoad)
        co_return;
    if (pending.isCanceled() || pending.resultCount() == 0) { // the worker was stopped: no answer
        setLoading(false);
        co_return;
    }
    const HistoryReadResult result = pending.result();
    if (result.ok()) {
        setEntries(result.entries);
        setErrorMessage(QString());
    } else {
        setErrorMessage(result.error->message());
    }
    setLoading(false);
}

void BrowserHistoryService::startPolling() {
    if (m_pollCancelled)
        *m_pollCancelled = true;
    m_pollCancelled = std::make_shared<bool>(false);
    pollLoop(m_pollCancelled);
}

QCoro::Task<void> BrowserHistoryService::pollLoop(std::shared_ptr<bool> cancelled) {
    QPointer<BrowserHistoryService> self(this);
    Clock& clock = m_clock;
    while (!*cancelled) {
        co_await clock.sleep(30s);
        if (*cancelled || !self)
            co_return;
        co_await self->reloadEntries();
    }
}

void BrowserHistoryService::observeBrowserChanges() {
    disconnect(m_defaultsObserver);
    m_defaultsObserver =
        connect(&UserDefaults::shared(), &UserDefaults::changed, this, [this](const QString&) { handleDefaultsChange(); });
}

void BrowserHistoryService::handleDefaultsChange() {
    const BrowserKind selected = BrowserKind::selectedBrowser();
    if (selected == m_lastKnownBrowser)
        return;
    m_lastKnownBrowser = selected;
    clearAndReload();
    emit browserSwitched(selected);
}

void BrowserHistoryService::clearAndReload() {
    setEntries({});
    reloadEntries();
}

void BrowserHistoryService::setEntries(const QList<HistoryEntry>& entries) {
    if (entries == m_entries)
        return;
    m_entries = entries;
    emit entriesChanged();
}

void BrowserHistoryService::setLoading(bool loading) {
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void BrowserHistoryService::setErrorMessage(const QString& message) {
    if (message == m_errorMessage && message.isNull() == m_errorMessage.isNull())
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

BrowserHistoryService::Loader BrowserHistoryService::backgroundLoader() {
    return [](BrowserKind browser) {
        return QtConcurrent::run(&historyThreadPool(), [browser] {
            const std::unique_ptr<BrowserHistoryReader> reader = BrowserHistoryReader::forBrowser(browser);
            return loadHistory(*reader);
        });
    };
}

HistoryReadResult BrowserHistoryService::loadHistory(const BrowserHistoryReader& reader,
                                                     const HistoryLoadEnvironment& environment) {
    const BrowserKind browser = reader.browser();
    const std::optional<QString> database = reader.historyFileURL(environment.homeFolder);
    if (!database) {
        const bool installed = environment.isInstalled && environment.isInstalled(browser);
        return HistoryReadResult::failure(installed ? BrowserHistoryError::permissionDenied(browser)
                                                    : BrowserHistoryError::browserNotFound(browser));
    }

    const QDateTime now = environment.now.isValid() ? environment.now : QDateTime::currentDateTimeUtc();
    QString folderError;
    const std::optional<QString> folder = makeTemporaryFolder(environment.temporaryFolder, browser, now, &folderError);
    if (!folder)
        return HistoryReadResult::failure(BrowserHistoryError::fileCopyFailed(folderError));

    const auto copy = environment.copyFile ? environment.copyFile : &copyHistoryDatabase;
    const QDir destination(*folder);
    const QString copied = destination.filePath(QFileInfo(*database).fileName());
    if (auto error = copy(*database, copied, browser)) {
        removeTemporaryCopy(*folder);
        return HistoryReadResult::failure(*error);
    }
    for (const QString& side : sideFileURLs(*database)) {
        const auto error = copy(side, destination.filePath(QFileInfo(side).fileName()), browser);
        // A missing side file is normal (no pending log); an unreadable one stops the load.
        if (error && error->errorCase() == BrowserHistoryError::Case::permissionDenied) {
            removeTemporaryCopy(*folder);
            return HistoryReadResult::failure(*error);
        }
    }

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(copied.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("unknown");
        logLine(QStringLiteral("[history] sqlite3_open_v2 failed for %1: %2").arg(browser.rawValue(), message));
        sqlite3_close(db);
        removeTemporaryCopy(*folder);
        return HistoryReadResult::failure(BrowserHistoryError::cannotOpen());
    }
    HistoryReadResult result = reader.readEntries(db, now);
    sqlite3_close(db);
    removeTemporaryCopy(*folder);
    return result;
}

BrowserHistoryError BrowserHistoryService::copyFailure(int errorNumber, const QString& fileName, BrowserKind browser) {
    if (errorNumber == EACCES || errorNumber == EPERM)
        return BrowserHistoryError::permissionDenied(browser);
    return BrowserHistoryError::fileCopyFailed(
        QStringLiteral("The file “%1” could not be copied: %2").arg(fileName, systemErrorText(errorNumber)));
}

std::optional<BrowserHistoryError> BrowserHistoryService::copyHistoryDatabase(const QString& source,
                                                                              const QString& destination,
                                                                              BrowserKind browser) {
    const QString name = QFileInfo(source).fileName();
    const int from = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return copyFailure(errno, name, browser);
    struct stat info {};
    if (::fstat(from, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : (errno ? errno : EINVAL);
        ::close(from);
        return copyFailure(error, name, browser);
    }
    const int to = ::open(QFile::encodeName(destination).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (to < 0) {
        const int error = errno;
        ::close(from);
        return copyFailure(error, name, browser);
    }
    const bool copied = copyBytes(from, to);
    const int copyError = errno;
    ::close(from);
    if (::close(to) != 0 || !copied)
        return copyFailure(copied ? errno : copyError, name, browser);
    return std::nullopt;
}

QStringList BrowserHistoryService::sideFileURLs(const QString& database) {
    return {database + QStringLiteral("-wal"), database + QStringLiteral("-shm")};
}

void BrowserHistoryService::removeTemporaryCopy(const QString& folder) { QDir(folder).removeRecursively(); }

} // namespace cadrix
