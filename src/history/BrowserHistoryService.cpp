#include "history/BrowserHistoryService.h"

#include "platform/Clock.h"
#include "platform/FreedMemory.h"
#include "platform/InstalledApps.h"
#include "platform/Log.h"
#include "platform/PrivateThreadPool.h"
#include "platform/SystemError.h"
#include "platform/UserDefaults.h"

#include <QCoroFuture>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>
#include <sys/file.h>

namespace cadrix {

using namespace std::chrono_literals;

namespace {

QThreadPool& historyThreadPool() {
    static QThreadPool* pool = newPrivateThreadPool(2, QThread::LowPriority);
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

// Prints `line` the first time the process meets it.
void logOnce(const QString& line) {
    static std::mutex mutex;
    static QSet<QString> logged;
    {
        const std::lock_guard lock(mutex);
        if (logged.contains(line))
            return;
        logged.insert(line);
    }
    logLine(line);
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

BrowserHistoryService::BrowserHistoryService(std::function<QFuture<HistoryReadResult>(BrowserKind)> loader, Clock& clock,
                                             QObject* parent)
    : BrowserHistoryService(
          [loader = std::move(loader)](BrowserKind browser, const Previous&) {
              return loader(browser);
          },
          clock, parent) {}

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
    const std::chrono::nanoseconds started = m_clock.continuousNow();
    Previous previous;
    if (m_source && started - m_sourceLoadedAt < kUnchangedReuseLimit)
        previous.unchangedSince = m_source;
    if (m_point && started - m_fullReadAt < kUnchangedReuseLimit) {
        previous.point = m_point;
        previous.entries = m_entries;
    }
    const quint64 basedOn = m_generation;
    QFuture<HistoryReadResult> pending = m_loader(browser, previous);
    previous = {};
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
    // Taken out of the future, so that a list nobody keeps is never freed here.
    HistoryReadResult result = pending.takeResult();
    // A read of the changed days: the next load builds on it.
    const auto tookPartialRead = [&] {
        m_point = std::move(result.point);
        m_source = result.source;
        m_sourceLoadedAt = started;
        setErrorMessage(QString());
        setLoading(false);
    };
    if (result.unchanged) {
        // Read again in part and found the same.
        if (result.point && m_point)
            tookPartialRead();
        setLoading(false);
        co_return;
    }
    if (!result.ok()) {
        m_source.reset();
        m_point.reset();
        setErrorMessage(result.error->message());
        setLoading(false);
        co_return;
    }

    if (result.change) {
        // Only the changed days were read. The change describes the step from the list this load
        // was given; a list published since then (none should be) gets no change.
        std::optional<HistoryEntriesChange> change;
        if (basedOn == m_generation)
            change = std::move(result.change);
        replaceEntries(std::move(result.entries), std::move(change));
        tookPartialRead();
        co_return;
    }

    QList<HistoryEntry> fresh = std::move(result.entries);
    bool same = fresh.size() == m_entries.size();
    if (same && fresh.size() >= kWorkerListSize) {
        // A long comparison runs on a worker, and an equal new list is dropped there as well.
        using Compared = std::optional<QList<HistoryEntry>>;
        QFuture<Compared> compared =
            QtConcurrent::run(&historyThreadPool(), [fresh = std::move(fresh), current = m_entries]() mutable -> Compared {
                if (fresh == current) {
                    fresh = {};
                    releaseFreedMemoryIfGrown();
                    return std::nullopt;
                }
                return std::move(fresh);
            });
        const QFuture<void> comparedDone(compared);
        co_await comparedDone;
        if (!self || load != m_newestLoad)
            co_return;
        Compared different = compared.resultCount() ? compared.takeResult() : Compared();
        same = !different;
        if (different)
            fresh = std::move(*different);
    } else if (same) {
        same = fresh == m_entries;
    }
    if (!same)
        replaceEntries(std::move(fresh));
    m_source = result.source;
    m_sourceLoadedAt = started;
    m_point = std::move(result.point);
    m_fullReadAt = started;
    setErrorMessage(QString());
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
    m_source.reset();
    m_point.reset();
    setEntries({});
    reloadEntries();
}

void BrowserHistoryService::setEntries(QList<HistoryEntry> entries) {
    if (entries == m_entries)
        return;
    replaceEntries(std::move(entries));
}

void BrowserHistoryService::replaceEntries(QList<HistoryEntry> entries, std::optional<HistoryEntriesChange> change) {
    QList<HistoryEntry> old = std::exchange(m_entries, std::move(entries));
    ++m_generation;
    m_lastChange = std::move(change);
    emit entriesChanged();
    // Freeing a large list takes a while; whoever still shares it frees it later anyway.
    if (old.size() >= kWorkerListSize)
        (void)QtConcurrent::run(&historyThreadPool(), [old = std::move(old)]() mutable {
            old = {};
            releaseFreedMemoryIfGrown();
        });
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

BrowserHistoryService::Loader BrowserHistoryService::backgroundLoader(HistoryLoadEnvironment environment) {
    // The first load also clears away the copies that killed processes left behind.
    auto swept = std::make_shared<std::once_flag>();
    if (!environment.keptCopy)
        environment.keptCopy = std::make_shared<KeptHistoryCopy>();
    return [environment, swept](BrowserKind browser, const Previous& previous) {
        return QtConcurrent::run(&historyThreadPool(), [browser, environment, previous, swept] {
            std::call_once(*swept, [&] {
                const QDateTime now = environment.now.isValid() ? environment.now : QDateTime::currentDateTimeUtc();
                if (const int removed = sweepStaleCopies(environment.temporaryFolder, now))
                    logLine(QStringLiteral("[history] removed %1 stale history copies").arg(removed));
            });
            const std::unique_ptr<BrowserHistoryReader> reader = BrowserHistoryReader::forBrowser(browser);
            HistoryReadResult result = loadHistory(*reader, environment, previous);
            if (!result.unchanged && !result.change)
                releaseFreedMemory();
            return result;
        });
    };
}

HistoryReadResult BrowserHistoryService::loadHistory(const BrowserHistoryReader& reader,
                                                     const HistoryLoadEnvironment& environment,
                                                     const Previous& previous) {
    const BrowserKind browser = reader.browser();
    const std::optional<QString> database = reader.historyFileURL(environment.homeFolder);
    if (!database) {
        const bool installed = environment.isInstalled && environment.isInstalled(browser);
        const QStringList searched = reader.searchedLocations(environment.homeFolder);
        if (!searched.isEmpty()) {
            // One short line: the first place and how many more.
            QString places = searched.first();
            if (searched.size() > 1)
                places += QStringLiteral(" and %1 more").arg(searched.size() - 1);
            logLine(QStringLiteral("[history] no %1 history file; looked for: %2").arg(browser.rawValue(), places));
        }
        return HistoryReadResult::failure(installed && environment.missingFileMeansNoAccess
                                              ? BrowserHistoryError::permissionDenied(browser)
                                              : BrowserHistoryError::browserNotFound(browser));
    }
    HistorySourceStamp stamp = HistorySourceStamp::of(*database);
    if (previous.unchangedSince && stamp == *previous.unchangedSince) {
        HistoryReadResult unchanged;
        unchanged.unchanged = true;
        return unchanged;
    }

    const QDateTime now = environment.now.isValid() ? environment.now : QDateTime::currentDateTimeUtc();
    const auto copy = environment.copyFile ? environment.copyFile : &copyHistoryDatabase;
    // The database and its side files are copied one after the other while the browser may write
    // to them: when a stamp moved meanwhile, the copies may not fit together (a visit short, or a
    // log that does not match its database) and are made again, a few times at most.
    // The loader's kept copy is brought up to date in place, unless another load holds it.
    KeptHistoryCopy* kept = environment.keptCopy && environment.keptCopy->take() ? environment.keptCopy.get() : nullptr;
    const QString& keptFolder = environment.keptCopyFolder.isEmpty() ? environment.temporaryFolder : environment.keptCopyFolder;
    std::optional<QString> folder;
    // Ends the load's use of the copy: a folder of its own goes, the kept one stays when `keep`.
    const auto dropCopy = [&](bool keep) {
        if (kept)
            kept->giveBack(keep);
        else if (folder)
            removeTemporaryCopy(*folder);
    };
    // The kept copy is only a speed-up: when its folder cannot be made, checked or written (the
    // cache folder another user's, not a folder, a full disk), the load copies into a folder of its
    // own, as when another load holds the kept copy. A failure of the source itself comes back from
    // that copy as well. Not at the end of the application, which takes the kept copy from a load.
    QString keptFailure;
    const auto leaveKept = [&](const BrowserHistoryError& error) {
        if (!kept || kept->ending() || error.errorCase() != BrowserHistoryError::Case::fileCopyFailed)
            return false;
        kept->giveBack(false);
        kept = nullptr;
        folder.reset();
        keptFailure = error.underlyingError();
        return true;
    };
    QString copied;
    bool settledCopy = false;
    for (int attempt = 0; attempt < kCopyAttempts && !settledCopy; ++attempt) {
        if (folder) {
            if (!kept)
                removeTemporaryCopy(*folder);
            stamp = HistorySourceStamp::of(*database);
        }
        QString folderError;
        const QString name = QFileInfo(*database).fileName();
        folder = kept ? kept->folder(keptFolder, browser, name, &folderError)
                      : makeTemporaryFolder(environment.temporaryFolder, browser, now, &folderError);
        if (!folder) {
            const BrowserHistoryError error = BrowserHistoryError::fileCopyFailed(folderError);
            if (leaveKept(error)) {
                --attempt;
                continue;
            }
            dropCopy(false);
            return HistoryReadResult::failure(error);
        }
        const QDir destination(*folder);
        copied = destination.filePath(name);
        if (auto error = kept ? kept->update(*database, copied, browser) : copy(*database, copied, browser)) {
            if (leaveKept(*error)) {
                --attempt;
                continue;
            }
            dropCopy(false);
            return HistoryReadResult::failure(*error);
        }
        for (const QString& side : sideFileURLs(*database)) {
            const auto error = copy(side, destination.filePath(QFileInfo(side).fileName()), browser);
            // A missing side file is normal (no pending log); one that is there but cannot be read,
            // or is no regular file, stops the load.
            struct stat info {};
            const bool missing = ::stat(QFile::encodeName(side).constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
            if (error && (error->errorCase() == BrowserHistoryError::Case::permissionDenied ||
                          error->errorCase() == BrowserHistoryError::Case::queryFailed || !missing)) {
                if (leaveKept(*error))
                    break;
                dropCopy(false);
                return HistoryReadResult::failure(*error);
            }
        }
        if (!folder) { // left the kept copy: copied again into a folder of its own
            --attempt;
            continue;
        }
        settledCopy = HistorySourceStamp::of(*database) == stamp;
        // The kept folder moved or replaced at its path while it was filled: what is at the path
        // now is not the copy, and the copy is made again in a new folder.
        if (kept && !kept->inPlace())
            settledCopy = false;
    }
    if (kept && !kept->inPlace()) {
        dropCopy(false);
        return HistoryReadResult::failure(
            BrowserHistoryError::fileCopyFailed(QStringLiteral("The folder of the history copy was replaced while it was in use.")));
    }
    if (!keptFailure.isEmpty())
        logOnce(QStringLiteral("[history] the history copy cannot be kept in %1 (%2): each load copies it into a temporary folder")
                    .arg(keptFolder, keptFailure));

    // What changed in the kept copy since the last load that kept it: a read of the same copy
    // builds on the pages that stayed as they were.
    ChangedBytes changes;
    if (kept) {
        struct stat log {};
        const bool withLog = ::stat(QFile::encodeName(copied + QStringLiteral("-wal")).constData(), &log) == 0 && log.st_size > 0;
        changes = kept->changes(withLog);
    }
    const ChangedBytes* const copyChanges = kept ? &changes : nullptr;

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(copied.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("unknown");
        logLine(QStringLiteral("[history] sqlite3_open_v2 failed for %1: %2").arg(browser.rawValue(), message));
        sqlite3_close(db);
        dropCopy(false);
        return HistoryReadResult::failure(BrowserHistoryError::cannotOpen());
    }
    // The copy is private and read once: mapping it spares the page cache a second copy.
    sqlite3_exec(db, "PRAGMA mmap_size=2147418112", nullptr, nullptr, nullptr);
    HistoryReadResult result;
    {
        // The load's pages are stored together, apart from any other load's, and leave with its list.
        const HistoryPage::Batch pages;
        const std::optional<HistoryReadPoint>& point = previous.point;
        if (point && point->database == *database && point->device == stamp.databaseFile.device &&
            point->inode == stamp.databaseFile.inode && point->timeZone == stamp.timeZone)
            if (std::optional<HistoryReadResult> changed = reader.readChanges(db, now, *point, previous.entries, copyChanges))
                result = std::move(*changed);
        if (!result.point) {
            result = reader.readEntries(db, now);
            if (result.ok())
                result.point = reader.readPoint(db, now, result.entries, copyChanges);
        }
        if (result.point) {
            result.point->database = *database;
            result.point->device = stamp.databaseFile.device;
            result.point->inode = stamp.databaseFile.inode;
            result.point->timeZone = stamp.timeZone;
        }
    }
    sqlite3_close(db);
    dropCopy(result.ok());
    // A file written in the last seconds may be written again within the same tick of the file
    // system's clock, unseen by its stamp: such a load is not taken as the state of the file.
    const qint64 settled = QDateTime::currentSecsSinceEpoch() - 2;
    if (result.ok() && settledCopy && stamp.databaseFile.modifiedSeconds < settled &&
        stamp.writeAheadLog.modifiedSeconds < settled)
        result.source = std::move(stamp);
    return result;
}

bool BrowserHistoryService::hostIsPrivacyProtected() {
    return InstalledApps::hostSystem() == InstalledApps::HostSystem::macOS;
}

BrowserHistoryError BrowserHistoryService::copyFailure(int errorNumber, const QString& path, BrowserKind browser,
                                                       CopyEnd end, bool privacyProtected) {
    if (end == CopyEnd::source && (errorNumber == EACCES || errorNumber == EPERM)) {
        if (privacyProtected)
            return BrowserHistoryError::permissionDenied(browser);
        return BrowserHistoryError::fileCopyFailed(
            QStringLiteral("The file “%1” cannot be read: %2").arg(path, systemErrorText(errorNumber)));
    }
    return BrowserHistoryError::fileCopyFailed(
        QStringLiteral("The file “%1” could not be copied: %2").arg(QFileInfo(path).fileName(), systemErrorText(errorNumber)));
}

namespace {

// Opens a file to copy. Opened without waiting: a named pipe or a device in the database's place
// must not block the load; its type is checked on the open descriptor, before anything is read.
std::optional<BrowserHistoryError> openCopySource(const QString& source, BrowserKind browser, int* from) {
    *from = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (*from < 0)
        return BrowserHistoryService::copyFailure(errno, source, browser);
    struct stat info {};
    if (::fstat(*from, &info) != 0) {
        const int error = errno;
        ::close(*from);
        return BrowserHistoryService::copyFailure(error, source, browser);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(*from);
        logLine(QStringLiteral("[history] not a regular file, not read: ") + source);
        return BrowserHistoryError::queryFailed();
    }
    return std::nullopt;
}

// Opens the copy's end with `flags`; on failure closes the source `from` and gives the error.
std::optional<BrowserHistoryError> openCopyDestination(const QString& destination, int flags, const QString& source,
                                                       BrowserKind browser, int from, int* to) {
    *to = ::open(QFile::encodeName(destination).constData(), flags | O_CLOEXEC, 0600);
    if (*to >= 0)
        return std::nullopt;
    const int error = errno;
    ::close(from);
    return BrowserHistoryService::copyFailure(error, source, browser, BrowserHistoryService::CopyEnd::destination);
}

// Reads up to `size` bytes at `offset`, fewer only at the end of the file; -1 on an error.
ssize_t readAt(int fd, char* buffer, size_t size, off_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

bool writeAt(int fd, const char* buffer, size_t size, off_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, buffer + done, size - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Whether the folder open as `fd` is still the folder at `path` (not a link, not another folder).
bool isFolderAt(int fd, const QString& path) {
    struct stat open {}, there {};
    return fd >= 0 && ::fstat(fd, &open) == 0 && ::lstat(QFile::encodeName(path).constData(), &there) == 0 &&
           S_ISDIR(there.st_mode) && open.st_dev == there.st_dev && open.st_ino == there.st_ino;
}

// Removes everything in the folder open as `fd` but the entry `keep`, through the descriptor alone:
// no path is followed, so nothing outside the folder is ever touched.
void emptyFolderAt(int fd, const QByteArray& keep = {}) {
    const int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != ".." && name != keep)
            names.push_back(name);
    }
    ::closedir(dir);
    for (const QByteArray& name : names) {
        if (::unlinkat(fd, name.constData(), 0) == 0 || (errno != EISDIR && errno != EPERM))
            continue;
        const int inner = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner >= 0) {
            emptyFolderAt(inner);
            ::close(inner);
        }
        ::unlinkat(fd, name.constData(), AT_REMOVEDIR);
    }
}

// Empties the folder open as `fd` and removes it when it is still at `path`, so that nothing can be
// put in it any more; a file made in it meanwhile (by a load still at work) goes as well.
void removeFolderAt(int fd, const QString& path) {
    emptyFolderAt(fd);
    for (int attempt = 0; attempt < 3 && isFolderAt(fd, path); ++attempt) {
        if (::rmdir(QFile::encodeName(path).constData()) == 0 || errno != ENOTEMPTY)
            break;
        emptyFolderAt(fd);
    }
}

// A path that reaches the folder open as `fd` through the descriptor itself, so that whatever is
// put at the folder's path meanwhile is never opened in its place; `path` where the system offers
// no such paths.
QString pathThroughDescriptor(int fd, const QString& path) {
    const QString through = QStringLiteral("/proc/self/fd/%1").arg(fd);
    struct stat viaProc {}, open {};
    if (::stat(QFile::encodeName(through).constData(), &viaProc) == 0 && ::fstat(fd, &open) == 0 &&
        viaProc.st_dev == open.st_dev && viaProc.st_ino == open.st_ino)
        return through;
    return path;
}

// The kept folder "history_<browser>_XXXXXX" in `parent`, which is made private first (it holds
// the user's whole history); the folder is opened and locked for as long as it is kept.
std::optional<QString> makeKeptFolder(const QString& parent, BrowserKind browser, int* fd, QString* error) {
    if (!QDir().mkpath(parent)) {
        *error = QStringLiteral("The folder “%1” could not be created.").arg(parent);
        return std::nullopt;
    }
    const QByteArray nativeParent = QFile::encodeName(parent);
    struct stat info {};
    if (::stat(nativeParent.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        *error = QStringLiteral("The folder “%1” is not the user's own.").arg(parent);
        return std::nullopt;
    }
    if ((info.st_mode & 077) != 0)
        ::chmod(nativeParent.constData(), 0700);
    QByteArray pattern =
        QFile::encodeName(QDir(parent).filePath(QStringLiteral("history_%1_XXXXXX").arg(browser.rawValue())));
    if (!::mkdtemp(pattern.data())) {
        *error = QStringLiteral("The folder “%1” could not be created: %2").arg(QFile::decodeName(pattern), systemErrorText(errno));
        return std::nullopt;
    }
    *fd = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (*fd < 0) {
        *error = QStringLiteral("The folder “%1” could not be opened: %2").arg(QFile::decodeName(pattern), systemErrorText(errno));
        ::rmdir(pattern.constData());
        return std::nullopt;
    }
    ::flock(*fd, LOCK_EX | LOCK_NB);
    return QFile::decodeName(pattern);
}

// Every kept copy of the process, for the removal at the end.
struct KeptCopies {
    std::mutex mutex;
    std::vector<KeptHistoryCopy*> alive;
    bool removedAtTheEnd = false; // the removal is set up to run when the application ends
};
KeptCopies& keptCopies() {
    static auto* copies = new KeptCopies;
    return *copies;
}

} // namespace

KeptHistoryCopy::KeptHistoryCopy() {
    KeptCopies& copies = keptCopies();
    const std::lock_guard lock(copies.mutex);
    copies.alive.push_back(this);
    if (!copies.removedAtTheEnd && QCoreApplication::instance()) {
        qAddPostRoutine(&KeptHistoryCopy::removeAll);
        copies.removedAtTheEnd = true;
    }
}

KeptHistoryCopy::~KeptHistoryCopy() {
    {
        KeptCopies& copies = keptCopies();
        const std::lock_guard lock(copies.mutex);
        std::erase(copies.alive, this);
    }
    dropFolder();
}

void KeptHistoryCopy::dropFolder() {
    if (m_folderFd >= 0) {
        removeFolderAt(m_folderFd, m_folder);
        ::close(m_folderFd);
    }
    m_folderFd = -1;
    m_folder.clear();
}

bool KeptHistoryCopy::inPlace() const { return isFolderAt(m_folderFd, m_folder); }

bool KeptHistoryCopy::take() {
    const std::lock_guard lock(m_mutex);
    if (m_taken || m_ended)
        return false;
    m_taken = true;
    m_since = m_state;
    m_next = 0;
    m_changed.clear();
    return true;
}

void KeptHistoryCopy::giveBack(bool keep) {
    const std::lock_guard lock(m_mutex);
    if (!keep || m_ended)
        dropFolder();
    m_state = keep && !m_ended ? m_next : 0;
    m_taken = false;
    m_givenBack.notify_all();
}

void KeptHistoryCopy::removeAll() {
    KeptCopies& copies = keptCopies();
    const std::lock_guard registry(copies.mutex);
    for (KeptHistoryCopy* copy : copies.alive) {
        std::unique_lock lock(copy->m_mutex);
        copy->m_ended = true;
        // A load still reading gets a moment to finish; one that does not loses its files and their
        // folder anyway (it reads on through the files it holds open, and can make no new one), as
        // the process may end before the load does.
        copy->m_givenBack.wait_for(lock, std::chrono::seconds(5), [copy] { return !copy->m_taken; });
        if (!copy->m_taken)
            copy->dropFolder();
        else if (copy->m_folderFd >= 0)
            removeFolderAt(copy->m_folderFd, copy->m_folder);
    }
}

int KeptHistoryCopy::sweepAbandoned(const QString& parent) {
    static const QRegularExpression name(QStringLiteral("^history_[a-z]+_[A-Za-z0-9]{6}$"));
    const int parentFd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return 0;
    int removed = 0;
    for (const QString& entry : QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (!name.match(entry).hasMatch())
            continue;
        const QByteArray native = QFile::encodeName(entry);
        const int fd = ::openat(parentFd, native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A folder some running process keeps is locked by it; the lock of a process that ended
        // went with it.
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_uid == ::getuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            emptyFolderAt(fd);
            if (::unlinkat(parentFd, native.constData(), AT_REMOVEDIR) == 0)
                ++removed;
        }
        ::close(fd);
    }
    ::close(parentFd);
    return removed;
}

ChangedBytes KeptHistoryCopy::changes(bool log) {
    static std::atomic<quint64> states{0};
    if (log) {
        m_next = 0;
        return {};
    }
    m_next = ++states;
    // In order and apart, however many copies the hold made.
    std::sort(m_changed.begin(), m_changed.end());
    std::vector<std::pair<qint64, qint64>> joined;
    for (const auto& range : m_changed) {
        if (!joined.empty() && joined.back().second >= range.first)
            joined.back().second = std::max(joined.back().second, range.second);
        else
            joined.push_back(range);
    }
    m_changed = joined;
    return {m_since, m_next, std::move(joined)};
}

std::optional<QString> KeptHistoryCopy::folder(const QString& parent, BrowserKind browser, const QString& keptFile,
                                               QString* error) {
    if (m_ended) {
        *error = QStringLiteral("The application is ending.");
        return std::nullopt;
    }
    // A folder of another parent, or one that vanished or was replaced by something else at its
    // path (a link, another folder), is left for a new one; only what this copy put in it goes.
    if (m_folderFd >= 0 && (m_parent != parent || !inPlace()))
        dropFolder();
    if (m_folderFd < 0) {
        m_since = 0;
        const std::optional<QString> made = makeKeptFolder(parent, browser, &m_folderFd, error);
        if (!made)
            return std::nullopt;
        m_folder = *made;
        m_parent = parent;
    }
    // The side files of the last load (a log the database no longer has must not be read with
    // it), and the copy of another file, go.
    emptyFolderAt(m_folderFd, QFile::encodeName(keptFile));
    return pathThroughDescriptor(m_folderFd, m_folder);
}

void KeptHistoryCopy::noteChanged(qint64 offset, const char* fresh, const char* kept, size_t bytes, size_t keptBytes) {
    // In pieces of a small database page, so that a read looks again at those alone.
    constexpr size_t piece = 4096;
    for (size_t at = 0; at < bytes; at += piece) {
        const size_t length = std::min(piece, bytes - at);
        if (at + length <= keptBytes && std::memcmp(fresh + at, kept + at, length) == 0)
            continue;
        // A copy made again within one hold (the file moved on meanwhile) notes its pieces from
        // the start of the file again: only a piece right after the last one joins it.
        const qint64 begin = offset + qint64(at), end = begin + qint64(length);
        if (!m_changed.empty() && m_changed.back().first <= begin && m_changed.back().second >= begin)
            m_changed.back().second = std::max(m_changed.back().second, end);
        else
            m_changed.emplace_back(begin, end);
    }
}

std::optional<BrowserHistoryError> KeptHistoryCopy::update(const QString& source, const QString& destination,
                                                           BrowserKind browser) {
    int from = -1;
    if (auto error = openCopySource(source, browser, &from))
        return error;
    int to = -1;
    if (auto error = openCopyDestination(destination, O_RDWR | O_CREAT | O_NOFOLLOW, source, browser, from, &to))
        return error;
    if (!m_buffers)
        m_buffers.reset(new char[2 * kBlockBytes]);
    char* const fresh = m_buffers.get();
    char* const kept = fresh + kBlockBytes;
    // Block by block: the source's bytes, compared with the copy's, written where they differ.
    std::optional<BrowserHistoryError> failure;
    off_t offset = 0;
    for (;;) {
        const ssize_t n = readAt(from, fresh, kBlockBytes, offset);
        if (n < 0) {
            failure = BrowserHistoryService::copyFailure(errno, source, browser);
            break;
        }
        if (n == 0)
            break;
        const ssize_t k = readAt(to, kept, size_t(n), offset);
        if (k != n || std::memcmp(fresh, kept, size_t(n)) != 0) {
            if (!writeAt(to, fresh, size_t(n), offset)) {
                failure = BrowserHistoryService::copyFailure(errno, source, browser, BrowserHistoryService::CopyEnd::destination);
                break;
            }
            noteChanged(offset, fresh, kept, size_t(n), k < 0 ? 0 : size_t(k));
        }
        offset += n;
        if (size_t(n) < kBlockBytes)
            break;
    }
    ::close(from);
    if (!failure && ::ftruncate(to, offset) != 0)
        failure = BrowserHistoryService::copyFailure(errno, source, browser, BrowserHistoryService::CopyEnd::destination);
    if (::close(to) != 0 && !failure)
        failure = BrowserHistoryService::copyFailure(errno, source, browser, BrowserHistoryService::CopyEnd::destination);
    return failure;
}

std::optional<BrowserHistoryError> BrowserHistoryService::copyHistoryDatabase(const QString& source,
                                                                              const QString& destination,
                                                                              BrowserKind browser) {
    int from = -1;
    if (auto error = openCopySource(source, browser, &from))
        return error;
    int to = -1;
    if (auto error = openCopyDestination(destination, O_WRONLY | O_CREAT | O_EXCL, source, browser, from, &to))
        return error;
    const bool copied = copyBytes(from, to);
    const int copyError = errno;
    ::close(from);
    if (::close(to) != 0 || !copied)
        return copyFailure(copied ? errno : copyError, source, browser, CopyEnd::destination);
    return std::nullopt;
}

QStringList BrowserHistoryService::sideFileURLs(const QString& database) {
    return {database + QStringLiteral("-wal"), database + QStringLiteral("-shm")};
}

void BrowserHistoryService::removeTemporaryCopy(const QString& folder) { QDir(folder).removeRecursively(); }

int BrowserHistoryService::sweepStaleCopies(const QString& temporaryFolder, const QDateTime& now) {
    static const QRegularExpression name(QStringLiteral("^cadrix_[a-z]+_(\\d+)_[A-Za-z0-9]{6}$"));
    const qint64 limit = now.toSecsSinceEpoch() - 3600;
    const QDir parent(temporaryFolder);
    int removed = 0;
    for (const QString& entry : parent.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = name.match(entry);
        if (!match.hasMatch() || match.captured(1).toLongLong() > limit)
            continue;
        const QString path = parent.filePath(entry);
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::getuid() || info.st_mtim.tv_sec > limit)
            continue;
        removeTemporaryCopy(path);
        ++removed;
    }
    return removed;
}

} // namespace cadrix
