/*
 * Gives each text style a fixed point size and weight, and builds its font through Fonts::system.
 */
#include "ui/TextStyle.h"

namespace cadrix {

int TextStyle::pointSize() const {
    switch (m_value) {
    case largeTitle: return 26;
    case title1: return 22;
    case title2: return 17;
    case title3: return 15;
    case headline: return 13;
    case body: return 13;
    case callout: return 12;
    case subheadline: return 11;
    case footnote: return 10;
    case caption1: return 10;
    case caption2: return 10;
    }
    // Reached only for a value outside the enum, which falls back to body's 13.
    return 13;
}

FontWeight TextStyle::weight() const {
    switch (m_value) {
    case headline: return FontWeight::bold;
    case caption2: return FontWeight::medium;
    // Only headline and caption2 differ from the regular weight.
    default: return FontWeight::regular;
    }
}

QFont TextStyle::font(FontDesign design) const { return font(weight(), design); }

QFont TextStyle::font(FontWeight weight, FontDesign design) const { return Fonts::system(pointSize(), weight, design); }

} // namespace cadrix
