#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPointer>

namespace cadrix {

class Color;
class UserDefaults;

// The two appearances of the user interface.
enum class ColorScheme { light, dark };

// The named system colours the views use, each with a light and a dark value modelled on the
// desktop platform's dynamic colours. `accent` is the platform accent colour (its default blue),
// not the application's own accent (see appAccentColor()).
enum class SystemColor {
    windowBackground,
    controlBackground,
    underPageBackground,
    textBackground,
    separator,
    label,
    secondaryLabel,
    tertiaryLabel,
    quaternaryLabel,
    accent,
    red,
    orange,
    yellow,
    green,
    mint,
    teal,
    cyan,
    blue,
    indigo,
    purple,
    pink,
    brown,
    gray,
};

// The appearance of the whole user interface. It follows the user default "isDarkMode" (absent
// counts as light) and never the desktop's own appearance. Widgets resolve their colours here when
// they paint and repaint on colorSchemeChanged().
class Theme : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDark READ isDark NOTIFY colorSchemeChanged)
public:
    static inline const QString darkModeKey = QStringLiteral("isDarkMode");

    // The process-wide theme, following UserDefaults::shared(). When the shared store is replaced
    // (tests), the theme follows the new store on its next use.
    static Theme& shared();

    // A theme that follows the given store (tests and previews).
    explicit Theme(UserDefaults& defaults, QObject* parent = nullptr);

    ColorScheme colorScheme() const;
    bool isDark() const { return colorScheme() == ColorScheme::dark; }

    QColor color(SystemColor role) const { return systemColor(role, colorScheme()); }
    QColor resolve(const Color& color) const;

    // The palette of the standard widgets in the current scheme.
    QPalette palette() const { return palette(colorScheme()); }

    static QColor systemColor(SystemColor role, ColorScheme scheme);
    static QPalette palette(ColorScheme scheme);

signals:
    void colorSchemeChanged(cadrix::ColorScheme scheme);

private:
    void follow(UserDefaults& defaults);
    void reload();

    QPointer<UserDefaults> m_defaults;
    QMetaObject::Connection m_connection;
    ColorScheme m_scheme = ColorScheme::light;
};

} // namespace cadrix
