/*
 * Paints the product word in the accent colour near the header's right edge. wordCentre is static,
 * so other code can find the same point from just a font and a width.
 */
#include "onboarding/OnboardingHeader.h"

#include "ui/Color.h"
#include "onboarding/ProductWord.h"

#include <QFontMetricsF>
#include <QPainter>

namespace cadrix {

OnboardingHeader::OnboardingHeader(QWidget* parent) : QWidget(parent) {
    setFixedHeight(60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QPointF OnboardingHeader::wordCentre(const QFont& font, int width) {
    const qreal wordWidth = ProductWord::width(font);
    // x leaves 16 to the right of the word. y is the middle of the 52 points above the 8-point
    // bottom inset, so 26. Width 600 with a 50-wide word gives (559, 26).
    return {width - 16.0 - wordWidth / 2.0, (60.0 - 8.0) / 2.0};
}

void OnboardingHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(appAccentColor().resolve());
    const QFont font = ProductWord::font(14);
    ProductWord::paint(p, font, wordCentre(font, width()));
}

} // namespace cadrix
