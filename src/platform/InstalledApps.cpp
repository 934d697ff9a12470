/*
 * Decides whether an application is installed by checking a Probe against an Environment.
 * Environment::current reads PATH and the standard applications folders, linuxProbe supplies a
 * browser's Probe, and isInstalled tests the probe's three lists in turn. Every lookup puts
 * Environment::root in front, so a test can point the whole search at a fake tree.
 */
#include "platform/InstalledApps.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace cadrix::InstalledApps {

// Chosen at compile time: every build that is not macOS counts as xdg.
HostSystem hostSystem() {
#ifdef Q_OS_MACOS
    return HostSystem::macOS;
#else
    return HostSystem::xdg;
#endif
}

Environment Environment::current() {
    Environment env;
    // Splits PATH on colons and drops empty entries, so "/usr/bin::/bin" gives two folders. An
    // unset PATH gives no folders, and then no executable is ever found.
    env.pathDirs = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        env.applicationDirs << dir;
    return env;
}

// Every entry leaves paths empty ({}), so detection here rests only on executables and desktop
// entries. An unknown raw value gets an empty Probe, for which isInstalled returns false.
Probe linuxProbe(const QString& raw) {
    // Chrome stands for the whole Chromium family read from its folders: Chrome, Chromium and Edge.
    // Flatpak exports its programs and desktop entries under the application id, Snap its desktop
    // entries as <snap>_<app>.desktop.
    static const QHash<QString, Probe> table = {
        {QStringLiteral("chrome"),
         {{},
          {"google-chrome", "google-chrome-stable", "google-chrome-beta", "google-chrome-unstable", "chromium",
           "chromium-browser", "microsoft-edge", "microsoft-edge-stable", "microsoft-edge-beta", "microsoft-edge-dev",
           "com.google.Chrome", "org.chromium.Chromium", "com.microsoft.Edge"},
          {"google-chrome.desktop", "google-chrome-beta.desktop", "google-chrome-unstable.desktop", "chromium.desktop",
           "chromium-browser.desktop", "microsoft-edge.desktop", "microsoft-edge-beta.desktop",
           "microsoft-edge-dev.desktop", "com.google.Chrome.desktop", "org.chromium.Chromium.desktop",
           "com.microsoft.Edge.desktop", "chromium_chromium.desktop"}}},
        {QStringLiteral("brave"),
         {{},
          {"brave-browser", "brave-browser-stable", "brave", "com.brave.Browser"},
          {"brave-browser.desktop", "com.brave.Browser.desktop", "brave_brave.desktop"}}},
        {QStringLiteral("firefox"),
         {{},
          {"firefox", "firefox-esr", "org.mozilla.firefox"},
          {"firefox.desktop", "firefox-esr.desktop", "firefox_firefox.desktop", "org.mozilla.firefox.desktop"}}},
        {QStringLiteral("vivaldi"), {{}, {"vivaldi", "vivaldi-stable"}, {"vivaldi-stable.desktop", "vivaldi.desktop"}}},
        {QStringLiteral("opera"), {{}, {"opera"}, {"opera.desktop"}}},
        {QStringLiteral("helium"), {{}, {"helium", "helium-browser"}, {"helium.desktop", "net.imput.helium.desktop"}}},
    };
    return table.value(raw);
}

bool isInstalled(const Probe& probe, const Environment& env) {
    // Returns at the first hit: absolute paths first, then each executable name across the PATH
    // folders in order, then each desktop entry across the applications folders.
    for (const QString& path : probe.paths)
        if (QFileInfo::exists(env.root + path))
            return true;
    for (const QString& name : probe.executables) {
        for (const QString& dir : env.pathDirs) {
            const QFileInfo info(env.root + dir + QLatin1Char('/') + name);
            // A directory, or a file without execute permission, with the same name does not
            // count.
            if (info.isFile() && info.isExecutable())
                return true;
        }
    }
    for (const QString& name : probe.desktopEntries)
        for (const QString& dir : env.applicationDirs)
            if (QFileInfo(env.root + dir + QLatin1Char('/') + name).isFile())
                return true;
    return false;
}

} // namespace cadrix::InstalledApps
