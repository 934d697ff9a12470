/*
 * Maps a browser's raw value and the host system to the folders, relative to the user's home
 * folder, where that browser keeps its data. chromiumDataFolders looks the value up in one of two
 * static tables and puts the Application Support prefix in front of the macOS entries; the other
 * two functions return fixed paths. Every result is a relative path, and lists are in search
 * order.
 */
#include "platform/BrowserDataLocations.h"

#include <QHash>

namespace cadrix::BrowserDataLocations {

namespace {
const QString macSupport = QStringLiteral("Library/Application Support/");

// Puts the prefix in front of each folder and keeps the order; "Vivaldi" becomes
// "Library/Application Support/Vivaldi". An empty list stays empty.
QStringList prefixed(const QString& prefix, const QStringList& folders) {
    QStringList out;
    for (const QString& folder : folders)
        out << prefix + folder;
    return out;
}
} // namespace

QStringList chromiumDataFolders(const QString& raw, HostSystem system) {
    // Both tables are function-local statics, built once on the first call; the order inside each
    // list is the order folders are searched.
    static const QHash<QString, QStringList> macOS = {
        {QStringLiteral("chrome"),
         {"Google/Chrome", "Google/Chrome Beta", "Google/Chrome Canary", "Chromium", "Microsoft Edge"}},
        {QStringLiteral("arc"), {"Arc/User Data"}},
        {QStringLiteral("brave"), {"BraveSoftware/Brave-Browser"}},
        {QStringLiteral("dia"), {"Dia/User Data"}},
        {QStringLiteral("vivaldi"), {"Vivaldi"}},
        {QStringLiteral("opera"), {"com.operasoftware.Opera"}},
        {QStringLiteral("helium"), {"net.imput.helium", "Helium/User Data"}},
    };
    // Native installs under ~/.config first, then the sandboxed packages: Flatpak keeps an app's
    // config under ~/.var/app/<id>/config, Snap under ~/snap/<name>.
    static const QHash<QString, QStringList> xdg = {
        {QStringLiteral("chrome"),
         {".config/google-chrome", ".config/google-chrome-beta", ".config/google-chrome-unstable", ".config/chromium",
          ".config/microsoft-edge", ".var/app/com.google.Chrome/config/google-chrome",
          ".var/app/org.chromium.Chromium/config/chromium", ".var/app/com.microsoft.Edge/config/microsoft-edge",
          "snap/chromium/common/chromium"}},
        {QStringLiteral("brave"),
         {".config/BraveSoftware/Brave-Browser", ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser",
          "snap/brave/current/.config/BraveSoftware/Brave-Browser"}},
        {QStringLiteral("vivaldi"), {".config/vivaldi"}},
        {QStringLiteral("opera"), {".config/opera"}},
        {QStringLiteral("helium"), {".config/net.imput.helium"}},
    };
    // A raw value missing from the chosen table gives an empty list through QHash::value's
    // default, and "arc" and "dia" appear only on the macOS side. Any system other than macOS
    // reads the xdg table.
    return system == HostSystem::macOS ? prefixed(macSupport, macOS.value(raw)) : xdg.value(raw);
}

QStringList firefoxProfileRoots(HostSystem system) {
    // macOS has one profile root under Application Support. Other systems list the native folder
    // first, then the Flatpak and Snap locations.
    if (system == HostSystem::macOS)
        return {macSupport + QStringLiteral("Firefox/Profiles")};
    return {QStringLiteral(".mozilla/firefox"), QStringLiteral(".var/app/org.mozilla.firefox/.mozilla/firefox"),
            QStringLiteral("snap/firefox/common/.mozilla/firefox")};
}

// The same relative path whatever the host system, and no check that it exists.
QString safariHistoryFile() { return QStringLiteral("Library/Safari/History.db"); }

} // namespace cadrix::BrowserDataLocations
