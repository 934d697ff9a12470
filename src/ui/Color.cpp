/*
 * Resolves theme-aware or fixed colours to QColor and applies a stored opacity factor on top of
 * the colour's own alpha.
 */
#include "ui/Color.h"

namespace cadrix {

Color Color::rgb(qreal red, qreal green, qreal blue, qreal opacity) {
    return Color(QColor::fromRgbF(float(red), float(green), float(blue), float(opacity)));
}

Color Color::opacity(qreal opacity) const {
    Color c = *this;
    // Factors multiply: opacity(0.5).opacity(0.5) gives 0.25, and arguments outside 0 to 1 are
    // clamped.
    c.m_opacity = m_opacity * qBound(0.0, opacity, 1.0);
    return c;
}

QColor Color::resolve(ColorScheme scheme) const {
    QColor c = std::holds_alternative<SystemColor>(m_value) ? Theme::systemColor(std::get<SystemColor>(m_value), scheme)
                                                           : std::get<QColor>(m_value);
    // At 1.0 the step is skipped and the colour's own alpha stays as it is.
    if (m_opacity < 1.0)
        c.setAlphaF(float(c.alphaF() * m_opacity));
    return c;
}

QColor Color::resolve() const { return resolve(Theme::shared().colorScheme()); }

const Color& appAccentColor() {
    static const Color accent = Color::rgb(1.0, 0.6, 0.2, 1.0);
    return accent;
}

} // namespace cadrix
