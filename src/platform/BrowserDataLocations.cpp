#include "platform/BrowserDataLocations.h"

#include <QHash>

namespace cadrix::BrowserDataLocations {

namespace {
const QString macSupport = QStringLiteral("Library/Application Support/");
const QString xdgConfig = QStringLiteral(".config/");

QStringList prefixed(const QString& prefix, const QStringList& folders) {
    QStringList out;
    for (const QString& folder : folders)
        out << prefix + folder;
    return out;
}
} // namespace

QStringList chromiumDataFolders(const QString& raw, HostSystem system) {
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
    static const QHash<QString, QStringList> xdg = {
        {QStringLiteral("chrome"),
         {"google-chrome", "google-chrome-beta", "google-chrome-unstable", "chromium", "microsoft-edge"}},
        {QStringLiteral("brave"), {"BraveSoftware/Brave-Browser"}},
        {QStringLiteral("vivaldi"), {"vivaldi"}},
        {QStringLiteral("opera"), {"opera"}},
        {QStringLiteral("helium"), {"net.imput.helium"}},
    };
    return system == HostSystem::macOS ? prefixed(macSupport, macOS.value(raw)) : prefixed(xdgConfig, xdg.value(raw));
}

QStringList firefoxProfileRoots(HostSystem system) {
    if (system == HostSystem::macOS)
        return {macSupport + QStringLiteral("Firefox/Profiles")};
    return {QStringLiteral(".mozilla/firefox"), QStringLiteral("snap/firefox/common/.mozilla/firefox")};
}

QString safariHistoryFile() { return QStringLiteral("Library/Safari/History.db"); }

} // namespace cadrix::BrowserDataLocations
