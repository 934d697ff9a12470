#pragma once

#include "ui/Fonts.h"

#include <QFont>

namespace cadrix {

// The desktop platform's text styles with their point sizes and weights. One point is one
// device-independent pixel here, as on the platform the views were designed for.
class TextStyle {
public:
    enum Value { largeTitle, title1, title2, title3, headline, body, callout, subheadline, footnote, caption1, caption2 };

    constexpr TextStyle(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    int pointSize() const;
    FontWeight weight() const;

    // The style's font in the given design; a weight given by the view ("title-2, semibold")
    // replaces the style's own.
    QFont font(FontDesign design = FontDesign::standard) const;
    QFont font(FontWeight weight, FontDesign design = FontDesign::standard) const;

private:
    Value m_value;
};

} // namespace cadrix
