#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

namespace cadrix {

// The header over a section of a list of cards ("TODAY", "OPEN"): a small monospaced capital line
// in the secondary colour, letter-spaced, with 16 points at the sides, 14 above and 4 below.
struct SectionHeader {
    static QFont font();
    // The height of the header's row.
    static int height();
    // Paints the header's text into its row.
    static void paint(QPainter& painter, const QRect& row, const QString& text);
};

} // namespace cadrix
