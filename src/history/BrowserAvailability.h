#pragma once

#include "models/BrowserKind.h"
#include "platform/InstalledApps.h"

#include <QString>

namespace cadrix {

// Whether a browser can be chosen. On macOS its application is installed. On Linux its program or
// desktop entry is found, or a history file of it exists: a Flatpak or Snap package, a program
// installed under another name or a profile copied over all leave a history that can be read.
// Browsers without a Linux build are never available there. current() describes this machine;
// tests point it at a fake root and home folder.
struct BrowserAvailability {
    InstalledApps::HostSystem system = InstalledApps::hostSystem();
    InstalledApps::Environment apps;
    QString homeFolder;

    static BrowserAvailability current();

    bool programFound(BrowserKind browser) const;
    bool historyFileFound(BrowserKind browser) const;
    bool isAvailable(BrowserKind browser) const;
};

} // namespace cadrix
