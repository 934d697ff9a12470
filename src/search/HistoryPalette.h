#pragma once

#include "ui/Color.h"

namespace cadrix {

// The four colours of the history views, each a system colour of the theme.
struct HistoryPalette {
    // The screen, search area, header, footer and mini bar.
    static Color windowBackground() { return SystemColor::windowBackground; }
    // History cards.
    static Color cardFill() { return SystemColor::controlBackground; }
    // Previous-visit rows.
    static Color subVisitFill() { return SystemColor::underPageBackground; }
    // Dividers and card borders.
    static Color hairline() { return Color(SystemColor::separator).opacity(0.5); }
};

} // namespace cadrix
