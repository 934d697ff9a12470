/*
 * Gives each supported browser its raw id, display name and macOS application path, with one
 * switch per property. It also answers whether a browser is installed and which one the user
 * selected. allCases fixes the order in which fromRawValue searches.
 */
#include "models/BrowserKind.h"

#include "models/RawValue.h"

#include "platform/InstalledApps.h"
#include "platform/UserDefaults.h"

namespace cadrix {

QString BrowserKind::rawValue() const {
    switch (m_value) {
    case chrome: return QStringLiteral("chrome");
    case safari: return QStringLiteral("safari");
    case arc: return QStringLiteral("arc");
    case brave: return QStringLiteral("brave");
    case dia: return QStringLiteral("dia");
    case firefox: return QStringLiteral("firefox");
    case vivaldi: return QStringLiteral("vivaldi");
    case opera: return QStringLiteral("opera");
    case helium: return QStringLiteral("helium");
    }
    // Empty text for a value outside the enum, as in the other switches.
    return {};
}

QString BrowserKind::displayName() const {
    switch (m_value) {
    case chrome: return QStringLiteral("Chrome");
    case safari: return QStringLiteral("Safari");
    case arc: return QStringLiteral("Arc");
    case brave: return QStringLiteral("Brave");
    case dia: return QStringLiteral("Dia");
    case firefox: return QStringLiteral("Firefox");
    case vivaldi: return QStringLiteral("Vivaldi");
    case opera: return QStringLiteral("Opera");
    case helium: return QStringLiteral("Helium");
    }
    return {};
}

QString BrowserKind::applicationPath() const {
    switch (m_value) {
    case chrome: return QStringLiteral("/Applications/Google Chrome.app");
    case safari: return QStringLiteral("/Applications/Safari.app");
    case arc: return QStringLiteral("/Applications/Arc.app");
    case brave: return QStringLiteral("/Applications/Brave Browser.app");
    case dia: return QStringLiteral("/Applications/Dia.app");
    case firefox: return QStringLiteral("/Applications/Firefox.app");
    case vivaldi: return QStringLiteral("/Applications/Vivaldi.app");
    case opera: return QStringLiteral("/Applications/Opera.app");
    case helium: return QStringLiteral("/Applications/Helium.app");
    }
    return {};
}

bool BrowserKind::isInstalled() const {
    using namespace InstalledApps;
    // On macOS, installed means the bundle at applicationPath exists. Elsewhere, the platform
    // probe is looked up by the raw id.
    const Probe probe = hostSystem() == HostSystem::macOS ? Probe{{applicationPath()}, {}, {}} : linuxProbe(rawValue());
    return InstalledApps::isInstalled(probe, Environment::current());
}

// The order matches the enum; a new case must be listed here for fromRawValue to find it.
QList<BrowserKind> BrowserKind::allCases() { return {chrome, safari, arc, brave, dia, firefox, vivaldi, opera, helium}; }

std::optional<BrowserKind> BrowserKind::fromRawValue(const QString& raw) {
    return caseWithRawValue<BrowserKind>(allCases(), raw);
}

BrowserKind BrowserKind::selectedBrowser() {
    const QString stored = UserDefaults::shared().stringValue(QStringLiteral("selectedBrowser"), QStringLiteral("chrome"));
    // An unknown stored id falls back to chrome, just as a missing key does.
    return fromRawValue(stored).value_or(chrome);
}

} // namespace cadrix
