#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

namespace cadrix {

class Clock;

// Tells whether the application may read the selected browser's history file, by opening it
// read-only, and watches for the grant while the user is away in the system settings. Only
// Safari's file is protected (it asks for Full Disk Access); for another browser the probe is of
// its own history file, and says nothing where that browser has none.
class PermissionManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasFullDiskAccess READ hasFullDiskAccess NOTIFY hasFullDiskAccessChanged)

public:
    // Probes once, for the home folder of the user database, on the shared clock.
    explicit PermissionManager(QObject* parent = nullptr);
    PermissionManager(const QString& homeFolder, Clock& clock, QObject* parent = nullptr);
    ~PermissionManager() override;

    bool hasFullDiskAccess() const { return m_hasFullDiskAccess; }
    // The history file of the browser selected now, probed for access: Safari's protected file, or
    // another browser's own file (empty when it has none).
    QString historyPath() const;
    // The system settings pane where the user grants Full Disk Access.
    QUrl settingsURL() const { return m_settingsURL; }

    // Probes every 2 seconds until access is found, replacing a running poll.
    void startPermissionPolling();

    // Whether `path` opens read-only; prints the outcome.
    static bool probeFullDiskAccess(const QString& path);

signals:
    void hasFullDiskAccessChanged();

private:
    QCoro::Task<void> pollLoop(std::shared_ptr<bool> cancelled);

    bool m_hasFullDiskAccess = false;
    QString m_homeFolder;
    QUrl m_settingsURL;
    Clock& m_clock;
    std::shared_ptr<bool> m_pollCancelled;
};

} // namespace cadrix
