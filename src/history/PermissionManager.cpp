#include "history/PermissionManager.h"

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
      m_settingsURL(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles")),
      m_clock(clock) {
    if (!homeFolder.isEmpty())
        m_historyPath = homeFolder + QLatin1Char('/') + BrowserDataLocations::safariHistoryFile();
    logLine(QStringLiteral("[FDA] init — checking path: ") + m_historyPath);
    m_hasFullDiskAccess = probeFullDiskAccess(m_historyPath);
    logLine(QStringLiteral("[FDA] init result — hasFullDiskAccess: ") +
            (m_hasFullDiskAccess ? QStringLiteral("true") : QStringLiteral("false")));
}

PermissionManager::~PermissionManager() {
    if (m_pollCancelled)
        *m_pollCancelled = true;
}

bool PermissionManager::probeFullDiskAccess(const QString& path) {
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY);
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
    if (m_pollCancelled)
        *m_pollCancelled = true;
    m_pollCancelled = std::make_shared<bool>(false);
    pollLoop(m_pollCancelled);
}

QCoro::Task<void> PermissionManager::pollLoop(std::shared_ptr<bool> cancelled) {
    if (*cancelled)
        co_return;
    QPointer<PermissionManager> self(this);
    Clock& clock = m_clock;
    const QString path = m_historyPath;
    for (;;) {
        co_await clock.sleep(2s);
        if (!self)
            co_return;
        // A poll cancelled while it slept still probes once more before it ends.
        logLine(QStringLiteral("[FDA] polling…"));
        if (probeFullDiskAccess(path)) {
            if (!self->m_hasFullDiskAccess) {
                self->m_hasFullDiskAccess = true;
                emit self->hasFullDiskAccessChanged();
            }
            if (self->m_pollCancelled)
                *self->m_pollCancelled = true;
            co_return;
        }
        if (*cancelled)
            co_return;
    }
}

} // namespace cadrix
