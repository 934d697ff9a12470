#pragma once

#include "ui/Theme.h"

#include <QColor>
#include <variant>

namespace cadrix {

// A colour as the views name it: either a system colour that takes its light or dark value from
// the theme, or a fixed colour; optionally at an opacity. A value type, cheap to copy.
class Color {
public:
    Color() : m_value(QColor(Qt::transparent)) {}
    Color(SystemColor role) : m_value(role) {}
    Color(const QColor& fixed) : m_value(fixed) {}
    Color(Qt::GlobalColor fixed) : m_value(QColor(fixed)) {}

    // A fixed sRGB colour, components from 0 to 1.
    static Color rgb(qreal red, qreal green, qreal blue, qreal opacity = 1.0);

    // The same colour with its alpha multiplied by opacity (0 to 1).
    Color opacity(qreal opacity) const;

    QColor resolve(ColorScheme scheme) const;
    // Resolved in the current scheme of Theme::shared().
    QColor resolve() const;

    bool isSystemColor() const { return std::holds_alternative<SystemColor>(m_value); }

    friend bool operator==(const Color& a, const Color& b) {
        return a.m_value == b.m_value && qFuzzyCompare(a.m_opacity, b.m_opacity);
    }
    friend bool operator!=(const Color& a, const Color& b) { return !(a == b); }

private:
    std::variant<SystemColor, QColor> m_value;
    qreal m_opacity = 1.0;
};

// The one accent colour of the application: sRGB red 1.0, green 0.6, blue 0.2, opacity 1.0, the same
// in both appearances.
const Color& appAccentColor();

} // namespace cadrix
