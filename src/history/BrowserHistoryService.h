#pragma once

#include "history/BrowserHistoryReader.h"
#include "history/HistoryLoadEnvironment.h"
#include "history/HistoryReadResult.h"
#include "models/BrowserKind.h"
#include "models/HistoryEntry.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace cadrix {

class Clock;

// The one owner of the history entries the rest of the application sees. It loads the selected
// browser's history off the main thread, publishes the list only when it really changed, reloads
// every 30 seconds, and starts over when the user picks another browser.
class BrowserHistoryService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<cadrix::HistoryEntry> entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    // Starts one load of a browser's history away from the main thread.
    using Loader = std::function<QFuture<HistoryReadResult>(BrowserKind browser)>;

    explicit BrowserHistoryService(QObject* parent = nullptr);
    BrowserHistoryService(Loader loader, Clock& clock, QObject* parent = nullptr);
    ~BrowserHistoryService() override;

    // The entries of the last successful load, in the reader's order.
    const QList<HistoryEntry>& entries() const { return m_entries; }
    bool isLoading() const { return m_isLoading; }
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

    // The loader used by the application: loadHistory on a low-priority worker thread.
    static Loader backgroundLoader();

    // Finds the reader's database under the environment's home folder, copies it with its side
    // files into a private temporary folder, reads the copy read-only and removes the folder.
    // Blocking; runs on a worker thread.
    static HistoryReadResult loadHistory(const BrowserHistoryReader& reader,
                                         const HistoryLoadEnvironment& environment = HistoryLoadEnvironment::current());
    // Copies one file; a permission failure is permissionDenied for `browser`, any other failure
    // fileCopyFailed.
    static std::optional<BrowserHistoryError> copyHistoryDatabase(const QString& source, const QString& destination,
                                                                  BrowserKind browser);
    // The write-ahead log and shared-memory companions of a database: "-wal", then "-shm".
    static QStringList sideFileURLs(const QString& database);
    // Deletes the folder and everything in it; failures are ignored.
    static void removeTemporaryCopy(const QString& folder);
    // The error of a copy that failed with `errorNumber`.
    static BrowserHistoryError copyFailure(int errorNumber, const QString& fileName, BrowserKind browser);

signals:
    void entriesChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    // The selected browser changed and its history is loading. Services with per-browser state
    // (topic caches, the graph) reload or republish on it.
    void browserSwitched(cadrix::BrowserKind browser);

private:
    QCoro::Task<void> pollLoop(std::shared_ptr<bool> cancelled);
    void setEntries(const QList<HistoryEntry>& entries);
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
};

} // namespace cadrix
