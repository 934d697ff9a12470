/*
 * Fills a HistoryLoadEnvironment from the running machine. It uses the user's home, the system
 * temporary folder, the cache folder for the kept copy, and the real install check and copier.
 */
#include "history/HistoryLoadEnvironment.h"

#include "history/BrowserHistoryService.h"
#include "platform/InstalledApps.h"
#include "platform/PrivateFiles.h"
#include "platform/UserHome.h"

#include <QDir>

namespace cadrix {

HistoryLoadEnvironment HistoryLoadEnvironment::current() {
    HistoryLoadEnvironment environment;
    environment.homeFolder = userHomeFolder();
    environment.temporaryFolder = QDir::tempPath();
    environment.keptCopyFolder = cacheFolder();
    environment.isInstalled = [](BrowserKind browser) { return browser.isInstalled(); };
    environment.copyFile = &BrowserHistoryService::copyHistoryDatabase;
    // Only on macOS does a missing file count as no access.
    environment.missingFileMeansNoAccess = InstalledApps::hostSystem() == InstalledApps::HostSystem::macOS;
    return environment;
}

} // namespace cadrix
