#pragma once

#include "app/UpdateSettings.h"
#include "app/UpdaterDelegate.h"
#include "app/UpdaterPhase.h"
#include "app/UpdaterUserDriver.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace cadrix {

class Clock;
class PostHogService;
class ProcessingStripManager;
class UpdateInstaller;
class Updater;

// Keeps the application up to date and is the whole user interface of it: it creates and starts
// the updater, asks for a background check 3 seconds later, and turns every step the updater
// reports into `phase` and, for an offered update, an error and a ready update, into the "updater"
// progress strip with its one action ("Update", "Retry", "Restart"). A preview run, or a build
// without an update site, gets no updater. Main thread only.
class UpdaterController final : public QObject, public UpdaterUserDriver, public UpdaterDelegate {
    Q_OBJECT
public:
    // What the controller works with; live() gives the application's own.
    struct Environment {
        Clock* clock = nullptr;
        PostHogService* analytics = nullptr;
        ProcessingStripManager* strips = nullptr;
        UpdateSettings settings;
        bool previewRun = false;
        QString currentVersion;
        std::function<std::unique_ptr<UpdateInstaller>()> makeInstaller;

        static Environment live();
    };

    explicit UpdaterController(QObject* parent = nullptr);
    explicit UpdaterController(Environment environment, QObject* parent = nullptr);
    ~UpdaterController() override;

    const UpdaterPhase& phase() const { return m_phase; }
    // Set once started (also when starting failed); none in a preview run or without an update site.
    Updater* updater() const { return m_updater.get(); }

    // Answers the pending reply (the ready-to-install one first) with the install choice.
    void installUpdate();
    // Shows, replaces or removes the "updater" strip for the current phase.
    void syncStrip();
    // The "Update" button: its event, then the install choice.
    void updateStripClicked(const QString& version);
    // The "Retry" button: acknowledges the error and checks again.
    void retryCheck();
    void resetToIdle();

    // UpdaterDelegate
    QUrl feedURL() override;

    // UpdaterUserDriver
    void permissionRequested(std::function<void(PermissionResponse)> reply) override;
    void userCheckStarted(Callback cancellation) override;
    void updateFound(const AppcastItem& item, const UpdateState& state, Reply reply) override;
    void releaseNotesDownloaded(const QByteArray& data) override;
    void releaseNotesFailed(const QString& error) override;
    void updateNotFound(const QString& error, Callback acknowledgement) override;
    void updaterError(const QString& error, Callback acknowledgement) override;
    void downloadStarted(Callback cancellation) override;
    void expectedContentLength(quint64 length) override;
    void dataReceived(quint64 length) override;
    void extractionStarted() override;
    void extractionProgress(double progress) override;
    void readyToInstall(Reply reply) override;
    void installing(bool applicationTerminated, Callback retryTermination) override;
    void installedAndRelaunched(bool relaunched, Callback acknowledgement) override;
    void updateInFocus() override;
    void dismissInstallation() override;

signals:
    void phaseChanged();

private:
    void setPhase(UpdaterPhase phase);
    void removeStrip();
    void finishWithAcknowledgement(Callback acknowledgement, UpdaterPhase::Kind kind);
    void scheduleBackgroundCheck();

    Environment m_environment;
    UpdaterPhase m_phase;
    std::unique_ptr<Updater> m_updater;
    Reply m_updateReply;
    Reply m_installReply;
    Callback m_cancelCheck;
    Callback m_cancelDownload;
    Callback m_acknowledgement;
};

} // namespace cadrix
