/*
 * Creates the updater, starts it and asks for a quiet check three seconds later, then serves as
 * the updater's user driver and delegate. Each driver call stores the reply or callback it
 * receives, sets the phase and then shows or removes the strip. setPhase emits phaseChanged only
 * when the phase actually differs. Only the available, error and readyToInstall phases get a
 * strip; its button leads back to installUpdate or retryCheck, which answer the stored replies.
 */
#include "app/UpdaterController.h"

#include "app/ExecutableInstaller.h"
#include "platform/ProcessingStripManager.h"
#include "app/Updater.h"
#include "backend/PostHogService.h"
#include "platform/Clock.h"
#include "platform/Log.h"

#include <QJsonObject>
#include <QPointer>

namespace cadrix {

namespace {
// Every show and hide here uses this one id, whatever the phase.
const QString stripID = QStringLiteral("updater");
using Kind = UpdaterPhase::Kind;
} // namespace

// The installer is built through a factory, so none is created in a preview run or a build without
// a feed URL.
UpdaterController::Environment UpdaterController::Environment::live() {
    Environment environment;
    environment.clock = &Clock::shared();
    environment.analytics = &PostHogService::shared();
    environment.strips = &ProcessingStripManager::shared();
    environment.settings = UpdateSettings::fromEnvironment();
    environment.previewRun = PostHogService::previewFlagFromEnvironment();
    environment.currentVersion = QStringLiteral(CADRIX_VERSION);
    environment.makeInstaller = [] { return std::unique_ptr<UpdateInstaller>(ExecutableInstaller::forRunningApplication()); };
    return environment;
}

UpdaterController::UpdaterController(QObject* parent) : UpdaterController(Environment::live(), parent) {}

// Each early return leaves m_updater null, so no check is ever scheduled. When start fails, the
// updater is kept and the phase becomes an error. syncStrip is not called on that path, so no
// Retry strip appears.
UpdaterController::UpdaterController(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {
    if (m_environment.previewRun)
        return; // a design-time preview gets no updater
    if (m_environment.settings.feedURL.isEmpty())
        return; // a build without an update site never checks
    m_updater = std::make_unique<Updater>(*this, *this, m_environment.makeInstaller(), m_environment.settings.publicKey,
                                          m_environment.currentVersion);
    if (const std::optional<QString> error = m_updater->start()) {
        logLine(QStringLiteral("[updater] start failed: ") + *error);
        setPhase(UpdaterPhase::error(*error));
        return;
    }
    scheduleBackgroundCheck();
}

UpdaterController::~UpdaterController() = default;

void UpdaterController::setPhase(UpdaterPhase phase) {
    if (m_phase == phase)
        return;
    m_phase = std::move(phase);
    emit phaseChanged();
}

void UpdaterController::removeStrip() { m_environment.strips->hide(stripID); }

void UpdaterController::scheduleBackgroundCheck() {
    QPointer<UpdaterController> self(this);
    Clock* clock = m_environment.clock;
    // self and clock are coroutine parameters rather than lambda captures. Parameters are copied
    // into the coroutine frame, but captures would die with the temporary lambda while the sleep
    // is suspended. The QPointer becomes null if the controller is destroyed during those 3
    // seconds.
    [](QPointer<UpdaterController> self, Clock* clock) -> QCoro::Task<void> {
        co_await clock->sleep(std::chrono::seconds(3));
        if (self && self->m_updater)
            self->m_updater->checkForUpdatesInBackground();
    }(self, clock);
}

void UpdaterController::installUpdate() {
    // The ready-to-install reply takes precedence over the offer. std::exchange empties the member
    // before the call, so a second click does nothing. It also means a reply the updater stores
    // again during the call is not wiped afterwards.
    if (m_installReply) {
        const Reply reply = std::exchange(m_installReply, {});
        reply(Choice::install);
    } else if (m_updateReply) {
        const Reply reply = std::exchange(m_updateReply, {});
        reply(Choice::install);
    }
}

void UpdaterController::syncStrip() {
    QPointer<UpdaterController> self(this);
    ProcessingStripManager::Strip strip;
    strip.id = stripID;
    switch (m_phase.kind) {
    case Kind::available: {
        const QString version = m_phase.item.displayVersionString();
        PostHogService* analytics = m_environment.analytics;
        analytics->capture(QStringLiteral("update_strip_shown"), QJsonObject{{QStringLiteral("version"), version}});
        strip.message = QStringLiteral("Norvo ") + version + QStringLiteral(" is available");
        strip.tone = ProcessingStripManager::Tone::yellow;
        strip.actionLabel = QStringLiteral("Update");
        // analytics and version are captured by value, so a click after the controller is gone
        // still records the event.
        strip.action = [self, analytics, version] {
            if (self)
                self->updateStripClicked(version);
            else
                analytics->capture(QStringLiteral("update_strip_clicked"), QJsonObject{{QStringLiteral("version"), version}});
        };
        break;
    }
    case Kind::error:
        strip.message = QStringLiteral("Update check failed");
        strip.tone = ProcessingStripManager::Tone::red;
        strip.actionLabel = QStringLiteral("Retry");
        strip.action = [self] {
            if (self)
                self->retryCheck();
        };
        break;
    case Kind::readyToInstall:
        strip.message = QStringLiteral("Update ready — Norvo will restart");
        strip.tone = ProcessingStripManager::Tone::yellow;
        strip.actionLabel = QStringLiteral("Restart");
        strip.action = [self] {
            if (self)
                self->installUpdate();
        };
        break;
    // Every phase without a button (idle, checking, downloading, installing and so on) clears the
    // strip.
    default:
        removeStrip();
        return;
    }
    m_environment.strips->show(strip);
}

void UpdaterController::updateStripClicked(const QString& version) {
    m_environment.analytics->capture(QStringLiteral("update_strip_clicked"), QJsonObject{{QStringLiteral("version"), version}});
    installUpdate();
}

void UpdaterController::retryCheck() {
    // The stored error acknowledgement ends the updater's session first. Otherwise checkForUpdates
    // would only bring the running session into focus instead of checking again.
    if (const Callback acknowledgement = std::exchange(m_acknowledgement, {}))
        acknowledgement();
    if (m_updater)
        m_updater->checkForUpdates();
}

void UpdaterController::resetToIdle() {
    setPhase(UpdaterPhase::of(Kind::idle));
    removeStrip();
}

QUrl UpdaterController::feedURL() { return m_environment.settings.feedURL; }

// Permission is answered synchronously: automatic checks are always allowed and the system profile
// is never sent.
void UpdaterController::permissionRequested(std::function<void(PermissionResponse)> reply) {
    PermissionResponse response;
    response.automaticUpdateChecks = true;
    response.sendSystemProfile = false;
    reply(response);
}

void UpdaterController::userCheckStarted(Callback cancellation) {
    m_cancelCheck = std::move(cancellation);
    setPhase(UpdaterPhase::of(Kind::checking));
    removeStrip();
}

// The update state is ignored, so background and user checks are offered the same way.
void UpdaterController::updateFound(const AppcastItem& item, const UpdateState&, Reply reply) {
    m_updateReply = std::move(reply);
    setPhase(UpdaterPhase::available(item));
    syncStrip();
}

void UpdaterController::releaseNotesDownloaded(const QByteArray&) {}

void UpdaterController::releaseNotesFailed(const QString& error) {
    logLine(QStringLiteral("[updater] release notes download failed: ") + error);
}

void UpdaterController::updateNotFound(const QString&, Callback acknowledgement) {
    finishWithAcknowledgement(std::move(acknowledgement), Kind::upToDate);
}

void UpdaterController::updaterError(const QString& error, Callback acknowledgement) {
    logLine(QStringLiteral("[updater] error: ") + error);
    m_acknowledgement = std::move(acknowledgement);
    setPhase(UpdaterPhase::error(error));
    syncStrip();
}

void UpdaterController::downloadStarted(Callback cancellation) {
    m_cancelDownload = std::move(cancellation);
    setPhase(UpdaterPhase::downloading(0, 0));
    removeStrip();
}

void UpdaterController::expectedContentLength(quint64 length) {
    // A length that arrives after data keeps the count already received. For example, 300 bytes
    // received followed by a length of 1000 gives downloading(300, 1000). Outside downloading the
    // count starts at 0.
    const quint64 received = m_phase.kind == Kind::downloading ? m_phase.bytesReceived : 0;
    setPhase(UpdaterPhase::downloading(received, length));
    removeStrip();
}

void UpdaterController::dataReceived(quint64 length) {
    // Data that arrives outside the downloading phase is dropped. Inside it the counts add up: 700
    // of 1000 plus 200 gives 900 of 1000.
    if (m_phase.kind != Kind::downloading)
        return;
    setPhase(UpdaterPhase::downloading(m_phase.bytesReceived + length, m_phase.expected));
    removeStrip();
}

void UpdaterController::extractionStarted() {
    setPhase(UpdaterPhase::extracting(0));
    removeStrip();
}

void UpdaterController::extractionProgress(double progress) {
    setPhase(UpdaterPhase::extracting(progress));
    removeStrip();
}

void UpdaterController::readyToInstall(Reply reply) {
    m_installReply = std::move(reply);
    setPhase(UpdaterPhase::of(Kind::readyToInstall));
    syncStrip();
}

// The termination flag and the retry callback are not used.
void UpdaterController::installing(bool, Callback) {
    setPhase(UpdaterPhase::of(Kind::installing));
    removeStrip();
}

void UpdaterController::installedAndRelaunched(bool, Callback acknowledgement) {
    finishWithAcknowledgement(std::move(acknowledgement), Kind::installedAndRelaunched);
}

void UpdaterController::updateInFocus() {}

// Dismissing clears both the phase and the strip. Any stored replies stay as they are.
void UpdaterController::dismissInstallation() { resetToIdle(); }

void UpdaterController::finishWithAcknowledgement(Callback acknowledgement, UpdaterPhase::Kind kind) {
    // The acknowledgement is stored and then taken straight back and called, so the session ends
    // right after upToDate or installedAndRelaunched is shown. Clearing the member before the call
    // lets a callback that re-enters store a new one.
    m_acknowledgement = std::move(acknowledgement);
    setPhase(UpdaterPhase::of(kind));
    removeStrip();
    if (const Callback pending = std::exchange(m_acknowledgement, {}))
        pending();
}

} // namespace cadrix
