#pragma once

#include <QString>
#include <QStringList>

namespace cadrix::InstalledApps {

enum class HostSystem { macOS, xdg };
HostSystem hostSystem();

// What marks an application as installed: any of these exists.
struct Probe {
    QStringList paths;          // absolute paths (the macOS application bundles)
    QStringList executables;    // names looked up in the PATH folders
    QStringList desktopEntries; // file names looked up in the XDG applications folders
};

struct Environment {
    QString root; // prefix for absolute paths, empty on a real machine; tests point it at a fake root
    QStringList pathDirs;
    QStringList applicationDirs;
    static Environment current();
};

// The Linux table: the executables and desktop entries of a browser by its raw value. Browsers
// without a Linux build (safari, arc, dia) have an empty probe and are never installed.
Probe linuxProbe(const QString& browserRawValue);

bool isInstalled(const Probe& probe, const Environment& environment);

} // namespace cadrix::InstalledApps
