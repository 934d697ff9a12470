#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

namespace cadrix {

// The supported browsers. The raw value (the case name) is also the browser's id and forms file
// and key names elsewhere.
class BrowserKind {
public:
    enum Value { chrome, safari, arc, brave, dia, firefox, vivaldi, opera, helium };

    constexpr BrowserKind(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString displayName() const;
    // The application bundle under the system-wide Applications folder (the macOS install test).
    QString applicationPath() const;
    bool requiresFullDiskAccess() const { return m_value == safari; }
    // Whether the browser is installed on this machine (see platform/InstalledApps.h).
    bool isInstalled() const;

    static std::optional<BrowserKind> fromRawValue(const QString& raw);
    static QList<BrowserKind> allCases();

    // The user's choice under "selectedBrowser", read fresh; chrome when absent or unknown.
    static BrowserKind selectedBrowser();

private:
    Value m_value;
};

inline size_t qHash(BrowserKind kind, size_t seed = 0) noexcept { return ::qHash(int(kind), seed); }

} // namespace cadrix
