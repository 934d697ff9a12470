#pragma once

#include "app/AppcastItem.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace cadrix {

// Everything the user sees of updating is decided here: the updater reports each step through
// these calls, on the main thread, and waits for the replies it passes along. Errors arrive as
// their localised descriptions.
class UpdaterUserDriver {
public:
    // The user's answer to an offered or ready update.
    enum class Choice { install, dismiss, skip };
    // Whether the updater may check by itself, and whether it may send the system profile.
    struct PermissionResponse {
        bool automaticUpdateChecks = false;
        bool sendSystemProfile = false;
    };
    // How an offered update came to be found.
    struct UpdateState {
        bool userInitiated = false;
    };

    using Reply = std::function<void(Choice)>;
    using Callback = std::function<void()>;

    virtual ~UpdaterUserDriver() = default;

    virtual void permissionRequested(std::function<void(PermissionResponse)> reply) = 0;
    virtual void userCheckStarted(Callback cancellation) = 0;
    virtual void updateFound(const AppcastItem& item, const UpdateState& state, Reply reply) = 0;
    virtual void releaseNotesDownloaded(const QByteArray& data) = 0;
    virtual void releaseNotesFailed(const QString& error) = 0;
    virtual void updateNotFound(const QString& error, Callback acknowledgement) = 0;
    virtual void updaterError(const QString& error, Callback acknowledgement) = 0;
    virtual void downloadStarted(Callback cancellation) = 0;
    virtual void expectedContentLength(quint64 length) = 0;
    virtual void dataReceived(quint64 length) = 0;
    virtual void extractionStarted() = 0;
    virtual void extractionProgress(double progress) = 0;
    virtual void readyToInstall(Reply reply) = 0;
    virtual void installing(bool applicationTerminated, Callback retryTermination) = 0;
    virtual void installedAndRelaunched(bool relaunched, Callback acknowledgement) = 0;
    virtual void updateInFocus() = 0;
    virtual void dismissInstallation() = 0;
};

} // namespace cadrix
