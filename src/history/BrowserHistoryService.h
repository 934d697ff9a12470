#pragma once

#include "history/DatabasePages.h"
#include "history/BrowserHistoryReader.h"
#include "history/HistoryLoadEnvironment.h"
#include "history/HistoryReadResult.h"
#include "models/BrowserKind.h"
#include "models/HistoryEntry.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/types.h>

namespace cadrix {

class Clock;

// The private copy of a history database that one loader keeps from load to load: a reload after
// a few new visits rewrites the few blocks of the copy that differ from the browser's file instead
// of copying the whole file again. One load at a time holds it; a load that finds it held copies
// into a folder of its own. The copy lives in a folder of its own inside the application's private
// cache folder; the folder is held open (and locked, so that a later start can tell it from one a
// killed process left), and every file in it is reached through that descriptor: a folder put in
// its place is never written to, emptied or removed. The folder goes with the last owner, and at
// the latest when the application ends.
class KeptHistoryCopy {
public:
    KeptHistoryCopy();
    ~KeptHistoryCopy();
    KeptHistoryCopy(const KeptHistoryCopy&) = delete;
    KeptHistoryCopy& operator=(const KeptHistoryCopy&) = delete;

    // Takes the copy for one load; false when another load holds it.
    bool take();
    // Ends the hold; with `keep` false the folder and what it holds are removed.
    void giveBack(bool keep);
    // The holder's folder, made in `parent` when there is none there yet, with every file in it
    // other than `keptFile` removed. The path given reaches the folder through its descriptor. None,
    // with the reason, when it cannot be made (also once the application is ending).
    std::optional<QString> folder(const QString& parent, BrowserKind browser, const QString& keptFile, QString* error);
    // Whether the folder is still the one made at its path: a load reads the copy only then.
    bool inPlace() const;
    // Whether the application is ending: no folder is made any more.
    bool ending() const { return m_ended; }
    // Makes `destination` hold the bytes of `source`, as copyHistoryDatabase would, writing only
    // the blocks that differ and cutting or growing it to the source's size. Errors as
    // copyHistoryDatabase's. Only the holder calls it.
    std::optional<BrowserHistoryError> update(const QString& source, const QString& destination, BrowserKind browser);
    // What the updates of this hold changed in the copy since the last hold that kept it. With
    // `log` (a write-ahead log copied beside it), a read sees pages the file does not hold: neither
    // this load nor the next can build on the copy's pages.
    ChangedBytes changes(bool log);

    // Removes the folder of every kept copy of the process (waiting a little for a load that holds
    // one) and lets none make a new one. Runs when the application ends.
    static void removeAll();
    // Removes the kept folders in `parent` that no running process holds: left by a process that
    // was killed. Returns how many were removed.
    static int sweepAbandoned(const QString& parent);

    // The block compared and written at once.
    static constexpr size_t kBlockBytes = size_t(1) << 20;

private:
    // Forgets the folder: empties it through its descriptor, wherever it is now, and removes it
    // when it is still at its path.
    void dropFolder();
    // Notes the pieces of `bytes` at `offset` that differ from the copy's `keptBytes` there.
    void noteChanged(qint64 offset, const char* fresh, const char* kept, size_t bytes, size_t keptBytes);

    std::mutex m_mutex;
    std::condition_variable m_givenBack;
    bool m_taken = false;
    std::atomic<bool> m_ended = false; // the application is ending: no new folder
    QString m_parent;
    QString m_folder;
    int m_folderFd = -1; // the folder, held open and locked
    std::unique_ptr<char[]> m_buffers; // two blocks, reused from load to load
    // The state of the copy as the last hold kept it, and as this hold found it (0: unknown).
    quint64 m_state = 0;
    quint64 m_since = 0;
    quint64 m_next = 0; // the state this hold leaves, once changes() named it
    std::vector<std::pair<qint64, qint64>> m_changed; // written by this hold, in order
};

// The one owner of the history entries the rest of the application sees. It loads the selected
// browser's history off the main thread, publishes the list only when it really changed, reloads
// every 30 seconds, and starts over when the user picks another browser.
class BrowserHistoryService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<cadrix::HistoryEntry> entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    // What a load may build on: the entries the service holds and what they were read from.
    struct Previous {
        // The stamp of the database the entries were read from: a load that finds the same stamp
        // reads nothing and answers `unchanged`.
        std::optional<HistorySourceStamp> unchangedSince;
        // Where the entries were read: a load of the same file reads only the days that changed
        // and answers the whole new list with its change.
        std::optional<HistoryReadPoint> point;
        QList<HistoryEntry> entries;
    };
    // Starts one load of a browser's history away from the main thread.
    using Loader = std::function<QFuture<HistoryReadResult>(BrowserKind browser, const Previous& previous)>;

    // A load whose database is unchanged is skipped, and one that changed reads only the changed
    // days, for at most this long; then one full load lets the 180-day window move on past visits
    // that have grown too old, and picks up what only a full read sees (a title changed alone).
    static constexpr std::chrono::minutes kUnchangedReuseLimit{60};
    // How many times a load copies the database and its side files when they changed during the
    // copy.
    static constexpr int kCopyAttempts = 3;
    // Lists longer than this are compared and released on a worker.
    static constexpr qsizetype kWorkerListSize = 20000;

    explicit BrowserHistoryService(QObject* parent = nullptr);
    BrowserHistoryService(Loader loader, Clock& clock, QObject* parent = nullptr);
    // A loader that always reads (test doubles).
    BrowserHistoryService(std::function<QFuture<HistoryReadResult>(BrowserKind browser)> loader, Clock& clock,
                          QObject* parent = nullptr);
    ~BrowserHistoryService() override;

    // The entries of the last successful load, in the reader's order.
    const QList<HistoryEntry>& entries() const { return m_entries; }
    bool isLoading() const { return m_isLoading; }
    // Counts the lists published: each new list has the next number.
    quint64 entriesGeneration() const { return m_generation; }
    // How the list of generation entriesGeneration() differs from the list of the generation
    // before; none when it is a new list throughout (a full read, a browser switch). Listeners that
    // saw the list before can update what they built from it instead of building it anew.
    const std::optional<HistoryEntriesChange>& lastChange() const { return m_lastChange; }
    // The message of the last failed load; a null string when the last load succeeded.
    QString errorMessage() const { return m_errorMessage; }
    // The browser last loaded or last seen selected.
    BrowserKind lastKnownBrowser() const { return m_lastKnownBrowser; }

    // The first load at start-up.
    QCoro::Task<void> loadOnStart();
    // One full reload of the selected browser. Only the newest reload started publishes its result.
    QCoro::Task<void> reloadEntries();
    // Starts the 30-second reload loop, replacing a running one.
    void startPolling();

    // Watches the user defaults for a change of the selected browser, replacing an earlier watch.
    void observeBrowserChanges();
    // On a real change of the selected browser: empties the entries, loads the new browser and
    // announces browserSwitched.
    void handleDefaultsChange();
    // Empties the entries and starts a reload.
    void clearAndReload();

    // The loader used by the application: loadHistory on a low-priority worker thread, with a
    // copy of the database kept from load to load (unless the environment brings its own).
    static Loader backgroundLoader(HistoryLoadEnvironment environment = HistoryLoadEnvironment::current());

    // Finds the reader's database under the environment's home folder, copies it with its side
    // files into a private temporary folder (or brings the environment's kept copy up to date),
    // reads the copy read-only and removes the folder (the kept one stays).
    // With `previous.unchangedSince` equal to the database's stamp, it reads nothing and answers
    // `unchanged`; with `previous.point` in the same file, it reads only the days that changed
    // when it can be sure of the result. Blocking; runs on a worker thread.
    static HistoryReadResult loadHistory(const BrowserHistoryReader& reader,
                                         const HistoryLoadEnvironment& environment = HistoryLoadEnvironment::current(),
                                         const Previous& previous = {});
    // Copies one file; a source that may not be read is permissionDenied for `browser` where the
    // system's privacy protection hides it (macOS), a source that is no regular file (a named pipe,
    // a device) queryFailed, any other failure fileCopyFailed with its cause.
    static std::optional<BrowserHistoryError> copyHistoryDatabase(const QString& source, const QString& destination,
                                                                  BrowserKind browser);
    // The write-ahead log and shared-memory companions of a database: "-wal", then "-shm".
    static QStringList sideFileURLs(const QString& database);
    // Deletes the folder and everything in it; failures are ignored.
    static void removeTemporaryCopy(const QString& folder);
    // Removes the private copy folders ("cadrix_<browser>_<seconds>_XXXXXX") of this user in
    // `temporaryFolder` that are older than an hour: left behind by a process that ended mid-load.
    // Returns how many were removed. Other users' folders and anything else are left alone.
    static int sweepStaleCopies(const QString& temporaryFolder, const QDateTime& now);
    // Which end of a copy failed.
    enum class CopyEnd { source, destination };
    // The error of a copy of `path` that failed with `errorNumber`. A source that may not be read
    // is permissionDenied when `privacyProtected` (macOS, where Full Disk Access lifts it), else a
    // fileCopyFailed that says the file cannot be read and why.
    static BrowserHistoryError copyFailure(int errorNumber, const QString& path, BrowserKind browser,
                                           CopyEnd end = CopyEnd::source, bool privacyProtected = hostIsPrivacyProtected());
    // Whether this system hides browser data behind a privacy protection (macOS).
    static bool hostIsPrivacyProtected();

signals:
    void entriesChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    // The selected browser changed and its history is loading. Services with per-browser state
    // (topic caches, the graph) reload or republish on it.
    void browserSwitched(cadrix::BrowserKind browser);

private:
    QCoro::Task<void> pollLoop(std::shared_ptr<bool> cancelled);
    void setEntries(QList<HistoryEntry> entries);
    // Replaces the list without comparing; the old one is released on a worker when large.
    void replaceEntries(QList<HistoryEntry> entries, std::optional<HistoryEntriesChange> change = std::nullopt);
    void setLoading(bool loading);
    void setErrorMessage(const QString& message);

    Loader m_loader;
    Clock& m_clock;
    QList<HistoryEntry> m_entries;
    bool m_isLoading = false;
    QString m_errorMessage;
    std::shared_ptr<bool> m_pollCancelled;
    QMetaObject::Connection m_defaultsObserver;
    BrowserKind m_lastKnownBrowser;
    quint64 m_newestLoad = 0;
    // The stamp of what `m_entries` was read from, and when (continuous clock); none after a
    // failure, a browser switch or an error.
    std::optional<HistorySourceStamp> m_source;
    std::chrono::nanoseconds m_sourceLoadedAt{0};
    // Where `m_entries` was read, and when the last full read was; none after a failure or a switch.
    std::optional<HistoryReadPoint> m_point;
    std::chrono::nanoseconds m_fullReadAt{0};
    quint64 m_generation = 0;
    std::optional<HistoryEntriesChange> m_lastChange;
};

} // namespace cadrix
