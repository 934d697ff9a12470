/*
 * Decides whether the selected browser's history file can be opened read-only, and keeps asking
 * until it can. The constructor probes once through historyPath when there is a path.
 * startPermissionPolling starts pollLoop, a coroutine that sleeps two seconds on the injected
 * clock between probes. Each poll owns a shared flag, which is set to true by a newer poll, by the
 * destructor or by a successful probe; the loop checks its own flag after each failed probe. A
 * successful probe sets m_hasFullDiskAccess and emits the change signal only when the value goes
 * from false to true.
 */
#include "history/PermissionManager.h"

#include "history/BrowserHistoryReader.h"
#include "models/BrowserKind.h"
#include "platform/BrowserDataLocations.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/SystemError.h"
#include "platform/UserHome.h"

#include <QFile>
#include <QPointer>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cadrix {

using namespace std::chrono_literals;

PermissionManager::PermissionManager(QObject* parent) : PermissionManager(userHomeFolder(), Clock::shared(), parent) {}

PermissionManager::PermissionManager(const QString& homeFolder, Clock& clock, QObject* parent)
    : QObject(parent),
      m_homeFolder(homeFolder),
      m_settingsURL(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles")),
      m_clock(clock) {
    // A browser without a history file has nothing to grant; the history service says where it
    // looked.
    const QString path = historyPath();
    // An empty path leaves m_hasFullDiskAccess false, with no probe and no log line.
    if (path.isEmpty())
        return;
    logLine(QStringLiteral("[FDA] init — checking path: ") + path);
    m_hasFullDiskAccess = probeFullDiskAccess(path);
    logLine(QStringLiteral("[FDA] init result — hasFullDiskAccess: ") +
            (m_hasFullDiskAccess ? QStringLiteral("true") : QStringLiteral("false")));
}

QString PermissionManager::historyPath() const {
    if (m_homeFolder.isEmpty())
        return {};
    const BrowserKind browser = BrowserKind::selectedBrowser();
    // Safari's file is probed where it belongs whether or not it is there: missing is how a
    // withheld grant looks.
    if (browser.requiresFullDiskAccess())
        return m_homeFolder + QLatin1Char('/') + BrowserDataLocations::safariHistoryFile();
    // Other browsers defer to their reader, which gives no path when it finds no file; value_or
    // turns that into the empty text that callers test for.
    return BrowserHistoryReader::forBrowser(browser)->historyFileURL(m_homeFolder).value_or(QString());
}

PermissionManager::~PermissionManager() {
    // The coroutine can outlive the object. Setting the flag ends the poll at its next check, and
    // the loop's QPointer keeps it from touching the destroyed object after its sleep.
    if (m_pollCancelled)
        *m_pollCancelled = true;
}

bool PermissionManager::probeFullDiskAccess(const QString& path) {
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    // errno is saved at once, before close or logging can overwrite it, so the second failure line
    // reports the open error itself.
    const int error = errno;
    if (descriptor >= 0) {
        ::close(descriptor);
        logLine(QStringLiteral("[FDA] ✅ open() succeeded — path: ") + path);
        return true;
    }
    logLine(QStringLiteral("[FDA] ❌ open() failed — path: ") + path);
    logLine(QStringLiteral("[FDA]    errno %1: %2").arg(error).arg(systemErrorText(error)));
    return false;
}

void PermissionManager::startPermissionPolling() {
    logLine(QStringLiteral("[FDA] starting poll every 2s…"));
    // The earlier loop sees its flag after its next probe and ends, so only the new loop carries
    // on.
    if (m_pollCancelled)
        *m_pollCancelled = true;
    m_pollCancelled = std::make_shared<bool>(false);
    pollLoop(m_pollCancelled);
}

QCoro::Task<void> PermissionManager::pollLoop(std::shared_ptr<bool> cancelled) {
    if (*cancelled)
        co_return;
    // Members are reached only through self, checked after each wake, because `this` may be
    // destroyed during a sleep; the clock is taken as a reference before the first suspension.
    QPointer<PermissionManager> self(this);
    Clock& clock = m_clock;
    for (;;) {
        co_await clock.sleep(2s);
        if (!self)
            co_return;
        // A poll cancelled while it slept still probes once more before it ends.
        logLine(QStringLiteral("[FDA] polling…"));
        const QString path = self->historyPath();
        // probeFullDiskAccess is static, so it needs no live object.
        if (!path.isEmpty() && probeFullDiskAccess(path)) {
            if (!self->m_hasFullDiskAccess) {
                self->m_hasFullDiskAccess = true;
                emit self->hasFullDiskAccessChanged();
            }
            // Success sets the manager's current flag, which may belong to a newer poll, so that
            // poll stops as well.
            if (self->m_pollCancelled)
                *self->m_pollCancelled = true;
            co_return;
        }
        if (*cancelled)
            co_return;
    }
}

} // namespace cadrix
