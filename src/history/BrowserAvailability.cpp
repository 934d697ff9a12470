/*
 * Decides whether a browser can be offered, first by looking for its program and then, on Linux
 * only, by looking for its history file.
 */
#include "history/BrowserAvailability.h"

#include "history/BrowserHistoryReader.h"
#include "platform/UserHome.h"

namespace cadrix {

BrowserAvailability BrowserAvailability::current() {
    BrowserAvailability availability;
    availability.apps = InstalledApps::Environment::current();
    availability.homeFolder = userHomeFolder();
    return availability;
}

bool BrowserAvailability::programFound(BrowserKind browser) const {
    using namespace InstalledApps;
    // On macOS only the browser's application path is probed; on Linux the probe comes from the
    // browser's raw value.
    const Probe probe = system == HostSystem::macOS ? Probe{{browser.applicationPath()}, {}, {}} : linuxProbe(browser.rawValue());
    return InstalledApps::isInstalled(probe, apps);
}

bool BrowserAvailability::historyFileFound(BrowserKind browser) const {
    // Asks the browser's history reader whether a history file resolves under homeFolder.
    return BrowserHistoryReader::forBrowser(browser, system)->historyFileURL(homeFolder).has_value();
}

bool BrowserAvailability::isAvailable(BrowserKind browser) const {
    if (programFound(browser))
        return true;
    // On macOS a history file alone never makes a browser available.
    if (system == InstalledApps::HostSystem::macOS)
        return false;
    // A browser without a Linux build has an empty probe; its history cannot come from here.
    const InstalledApps::Probe probe = InstalledApps::linuxProbe(browser.rawValue());
    if (probe.executables.isEmpty() && probe.desktopEntries.isEmpty())
        return false;
    return historyFileFound(browser);
}

} // namespace cadrix
