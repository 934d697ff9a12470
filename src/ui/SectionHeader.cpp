/*
 * Paints a section heading into a given row with a shared font and fixed insets. height() and
 * paint() use the same above and below constants, so the text sits in the space left between them.
 */
#include "ui/SectionHeader.h"

#include "ui/Color.h"
#include "ui/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace cadrix {

namespace {
constexpr int sides = 16;
constexpr int above = 14;
constexpr int below = 4;
} // namespace

QFont SectionHeader::font() {
    QFont font = Fonts::system(10, FontWeight::medium, FontDesign::monospaced);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}

int SectionHeader::height() {
    // Computed once from the font and reused by every later call, so later font changes do not
    // alter it.
    static const int value = above + int(std::ceil(QFontMetricsF(font()).height())) + below;
    return value;
}

void SectionHeader::paint(QPainter& painter, const QRect& row, const QString& text) {
    painter.save();
    painter.setFont(font());
    painter.setPen(Color(SystemColor::secondaryLabel).resolve());
    painter.drawText(QRect(row.left() + sides, row.top() + above, row.width() - 2 * sides, row.height() - above - below),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

} // namespace cadrix
