/*
 * Holds the light or dark scheme read from a user default and resolves colours against it.
 * follow() listens to a store's changed signal. reload() re-reads the dark-mode key and emits
 * colorSchemeChanged only when the scheme flips. Each role has a fixed light/dark pair, and
 * palette() builds a QPalette from these pairs, flattening translucent text colours onto their
 * opaque backgrounds.
 */
#include "ui/Theme.h"

#include "platform/UserDefaults.h"
#include "ui/Color.h"

namespace cadrix {

namespace {

struct Pair {
    QColor light;
    QColor dark;
};

QColor rgba(int r, int g, int b, int a = 255) { return QColor(r, g, b, a); }

// Light and dark values modelled on the desktop platform's dynamic system colours (sRGB).
Pair pairFor(SystemColor role) {
    switch (role) {
    case SystemColor::windowBackground: return {rgba(236, 236, 236), rgba(50, 50, 50)};
    case SystemColor::controlBackground: return {rgba(255, 255, 255), rgba(30, 30, 30)};
    case SystemColor::underPageBackground: return {rgba(150, 150, 150, 229), rgba(40, 40, 40)};
    case SystemColor::textBackground: return {rgba(255, 255, 255), rgba(30, 30, 30)};
    case SystemColor::separator: return {rgba(0, 0, 0, 26), rgba(255, 255, 255, 26)};
    case SystemColor::label: return {rgba(0, 0, 0, 216), rgba(255, 255, 255, 216)};
    case SystemColor::secondaryLabel: return {rgba(0, 0, 0, 128), rgba(255, 255, 255, 140)};
    case SystemColor::tertiaryLabel: return {rgba(0, 0, 0, 66), rgba(255, 255, 255, 63)};
    case SystemColor::quaternaryLabel: return {rgba(0, 0, 0, 25), rgba(255, 255, 255, 25)};
    case SystemColor::accent: return {rgba(0, 122, 255), rgba(10, 132, 255)};
    case SystemColor::red: return {rgba(255, 59, 48), rgba(255, 69, 58)};
    case SystemColor::orange: return {rgba(255, 149, 0), rgba(255, 159, 10)};
    case SystemColor::yellow: return {rgba(255, 204, 0), rgba(255, 214, 10)};
    case SystemColor::green: return {rgba(40, 205, 65), rgba(50, 215, 75)};
    case SystemColor::mint: return {rgba(0, 199, 190), rgba(102, 212, 207)};
    case SystemColor::teal: return {rgba(89, 173, 196), rgba(106, 196, 220)};
    case SystemColor::cyan: return {rgba(85, 190, 240), rgba(90, 200, 245)};
    case SystemColor::blue: return {rgba(0, 122, 255), rgba(10, 132, 255)};
    case SystemColor::indigo: return {rgba(88, 86, 214), rgba(94, 92, 230)};
    case SystemColor::purple: return {rgba(175, 82, 222), rgba(191, 90, 242)};
    case SystemColor::pink: return {rgba(255, 45, 85), rgba(255, 55, 95)};
    case SystemColor::brown: return {rgba(162, 132, 94), rgba(172, 142, 104)};
    case SystemColor::gray: return {rgba(142, 142, 147), rgba(152, 152, 157)};
    }
    // A value outside the enum gives magenta in both schemes.
    return {QColor(Qt::magenta), QColor(Qt::magenta)};
}

// A translucent colour laid over an opaque one, for palette roles the standard style cannot blend.
QColor over(const QColor& top, const QColor& below) {
    // A straight alpha blend with an opaque result; the alpha of the colour below is ignored. For
    // example, label black at alpha 216 (≈0.847) over the light window 236 gives 236 × 0.153 ≈ 36
    // per channel.
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}

} // namespace

Theme& Theme::shared() {
    // Created once and never deleted. Each call checks the store against UserDefaults::shared()
    // and re-follows it when the two differ.
    static Theme* theme = new Theme(UserDefaults::shared());
    UserDefaults& current = UserDefaults::shared();
    // The comparison is by address. A QPointer nulled by a destroyed store also differs, so the
    // theme moves to the current store.
    if (theme->m_defaults != &current)
        theme->follow(current);
    return *theme;
}

Theme::Theme(UserDefaults& defaults, QObject* parent) : QObject(parent) { follow(defaults); }

void Theme::follow(UserDefaults& defaults) {
    // The old connection is dropped first so the previous store no longer triggers reload. On
    // first use the connection is empty and disconnecting it does nothing.
    disconnect(m_connection);
    m_defaults = &defaults;
    m_connection = connect(&defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == darkModeKey)
            reload();
    });
    reload();
}

void Theme::reload() {
    // A null store or a missing value counts as light.
    const bool dark = m_defaults && m_defaults->optionalBool(darkModeKey).value_or(false);
    const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
    // Because m_scheme starts light, the constructor's first reload emits nothing when the store
    // says light.
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    emit colorSchemeChanged(scheme);
}

ColorScheme Theme::colorScheme() const { return m_scheme; }

QColor Theme::resolve(const Color& color) const { return color.resolve(m_scheme); }

QColor Theme::systemColor(SystemColor role, ColorScheme scheme) {
    const Pair p = pairFor(role);
    return scheme == ColorScheme::dark ? p.dark : p.light;
}

QPalette Theme::palette(ColorScheme scheme) {
    auto c = [scheme](SystemColor role) { return systemColor(role, scheme); };
    const bool dark = scheme == ColorScheme::dark;
    const QColor window = c(SystemColor::windowBackground);
    const QColor base = c(SystemColor::textBackground);
    // Dark buttons are white at alpha 64 flattened over the window: 255 × 0.251 + 50 × 0.749 ≈ 101
    // per channel.
    const QColor button = dark ? over(QColor(255, 255, 255, 64), window) : QColor(255, 255, 255);
    const QColor text = over(c(SystemColor::label), window);
    const QColor secondary = over(c(SystemColor::secondaryLabel), window);
    const QColor tertiary = over(c(SystemColor::tertiaryLabel), window);
    const QColor accent = c(SystemColor::accent);

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, c(SystemColor::controlBackground));
    // Window-side text is flattened over the window, while Text and PlaceholderText are flattened
    // over base, so each is exact only on its own background.
    p.setColor(QPalette::Text, over(c(SystemColor::label), base));
    p.setColor(QPalette::PlaceholderText, over(c(SystemColor::tertiaryLabel), base));
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::LinkVisited, accent);
    p.setColor(QPalette::ToolTipBase, c(SystemColor::controlBackground));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Light, dark ? window.lighter(150) : QColor(255, 255, 255));
    p.setColor(QPalette::Midlight, dark ? window.lighter(125) : window.lighter(105));
    // In dark, darker(80) returns a lighter colour, lifting the separator tone; in light, it is
    // darkened by 10%.
    p.setColor(QPalette::Mid, over(c(SystemColor::separator), window).darker(dark ? 80 : 110));
    p.setColor(QPalette::Dark, dark ? window.darker(150) : window.darker(135));
    p.setColor(QPalette::Shadow, dark ? QColor(0, 0, 0) : window.darker(200));
    // Disabled text in all three roles uses the tertiary label, and a disabled selection uses the
    // secondary label.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, tertiary);
    p.setColor(QPalette::Disabled, QPalette::Highlight, secondary);
    return p;
}

} // namespace cadrix
