#pragma once

#include "platform/InstalledApps.h"

#include <QString>
#include <QStringList>

// Where the browsers keep their history databases, relative to the user's home folder. macOS keeps
// them under "Library/Application Support"; on Linux the Chromium family lives under ~/.config and
// Firefox under ~/.mozilla/firefox, each also in the folders of its Flatpak and Snap packages.
// Browsers are named by their raw value.
namespace cadrix::BrowserDataLocations {

using InstalledApps::HostSystem;

// The Chromium-family data folders of a browser, in search order (empty for safari and firefox).
QStringList chromiumDataFolders(const QString& browserRawValue, HostSystem system);

// The folders whose entries are Firefox profiles, in search order.
QStringList firefoxProfileRoots(HostSystem system);

// Safari's history database.
QString safariHistoryFile();

} // namespace cadrix::BrowserDataLocations
