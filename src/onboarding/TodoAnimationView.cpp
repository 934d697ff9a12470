#include "onboarding/TodoAnimationView.h"

#include "onboarding/FrameTicker.h"
#include "onboarding/TodoDemoTimeline.h"
#include "onboarding/UniformRandom.h"
#include "platform/Clock.h"
#include "ui/Appearance.h"
#include "ui/Color.h"
#include "ui/Fonts.h"
#include "ui/SoftShadow.h"
#include "ui/Symbols.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

namespace cadrix {

namespace {
const QString eventTitle = QStringLiteral("Coachella 2026: Live Performers"); // 31 bytes
const QString eventAddress = QStringLiteral("coachella.com/2026/live-streams");  // 31 characters
const QColor sand = QColor::fromRgbF(0.96f, 0.92f, 0.83f);

QColor black(double opacity) { return QColor::fromRgbF(0, 0, 0, float(opacity)); }
QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }
QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

QFont miniFont(qreal size, FontWeight weight = FontWeight::regular) { return Fonts::system(size, weight); }

qreal textWidth(const QFont& f, const QString& text) { return QFontMetricsF(f).horizontalAdvance(text); }

// Draws one line of text with its left edge at x, vertically centred on cy.
void textAt(QPainter& p, const QString& text, const QFont& f, const QColor& color, qreal x, qreal cy) {
    const QFontMetricsF m(f);
    p.setFont(f);
    p.setPen(color);
    // The baseline goes half of (ascent − descent) below cy so the glyph body centres on cy; e.g.
    // ascent 8 and descent 2 put the baseline 3 below cy, spanning cy − 5 to cy + 5.
    p.drawText(QPointF(x, cy + (m.ascent() - m.descent()) / 2), text);
}

void symbolAt(QPainter& p, const QString& name, qreal size, FontWeight weight, const Color& color, qreal x, qreal cy) {
    // The symbol is painted into a square of Symbols::boxSize(size) with its left edge at x,
    // centred vertically on cy.
    const qreal box = Symbols::boxSize(size);
    Symbols::paint(p, QRectF(x, cy - box / 2, box, box), name, size, weight, color);
}

void roundedFill(QPainter& p, const QRectF& r, qreal radius, const QColor& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

void roundedStroke(QPainter& p, const QRectF& r, qreal radius, const QColor& color, qreal width) {
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    // Insets by half the pen width so the stroke stays inside r; e.g. width 0.3 insets 0.15 on
    // every side.
    const qreal h = width / 2;
    p.drawRoundedRect(r.adjusted(h, h, -h, -h), radius, radius);
}

// The frame both mini cards share: the window colour under a soft shade and a hairline edge.
void cardFrame(QPainter& p, const QRectF& r) {
    // The shade is painted before the fill so the card covers its own shadow; the callers draw
    // cardEdge last, above the card's content.
    SoftShadow::paint(p, r, 6, {Color(Qt::black).opacity(0.2), 6, 0, 3});
    roundedFill(p, r, 6, Color(SystemColor::windowBackground).resolve());
}
void cardEdge(QPainter& p, const QRectF& r) { roundedStroke(p, r, 6, Color(SystemColor::separator).opacity(0.3).resolve(), 0.3); }

// The label row of a mini card ("NEW RECOMMENDATION", "NEW INSIGHT") with its symbol.
void labelRow(QPainter& p, const QString& symbol, const QString& label, qreal x, qreal cy) {
    // The label starts after the symbol's box and a 3-point gap.
    const qreal box = Symbols::boxSize(5);
    symbolAt(p, symbol, 5, FontWeight::medium, SystemColor::secondaryLabel, x, cy);
    QFont f = miniFont(5, FontWeight::medium);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    textAt(p, label, f, Color(SystemColor::secondaryLabel).resolve(), x + box + 3, cy);
}

// Height of one line of the regular system font at `size`, used to stack the card rows.
qreal lineHeight(qreal size) { return QFontMetricsF(miniFont(size)).height(); }

const QString insightMessage = QStringLiteral("Coachella is an emerging interest — 9 nodes formed in the last 3 days");

// Sum of the card's rows: 6 padding, label line, 2 gap, title line, 6, then the button (4 + label
// line + 4) and 5 below it; it has to match the offsets paintRecToast uses.
qreal recToastHeight() { return 6 + lineHeight(5) + 2 + lineHeight(7) + 6 + 4 + lineHeight(6) + 4 + 5; }

QRectF messageBox(qreal width) {
    const QFont f = miniFont(6, FontWeight::medium);
    // Width left for the message: the card less the 8 inset, the 2-point bar, a 6 gap, a 4 gap,
    // the chevron's box and the 8 inset on the right.
    const qreal available = width - 8 - 2 - 6 - 4 - Symbols::boxSize(5) - 8;
    // Measures the wrapped message in a box 1000 high so height never cuts the wrapping, then caps
    // it at three lines and forces the full available width.
    QRectF box = QFontMetricsF(f).boundingRect(QRectF(0, 0, available, 1000), Qt::TextWordWrap, insightMessage);
    box.setHeight(std::min(box.height(), 3 * QFontMetricsF(f).lineSpacing()));
    box.setWidth(available);
    return box;
}

// Padding 6, label line, 2 gap, the wrapped message and 6; the height follows the width because
// the message wraps.
qreal insightToastHeight(qreal width) { return 6 + lineHeight(5) + 2 + messageBox(width).height() + 6; }

void paintRecToast(QPainter& p, const QRectF& r, bool added, double addedAmount) {
    cardFrame(p, r);
    const qreal topHeight = 6 + lineHeight(5) + 2 + lineHeight(7) + 6;
    // The label and title rows alone, without the 6-point paddings above and below them.
    const qreal stackHeight = topHeight - 12;
    // The accent bar keeps what its 8-point insets leave of the row's height.
    roundedFill(p, QRectF(r.left() + 8, r.top() + 6 + 8, 2, std::max(0.0, stackHeight - 16)), 1,
                Color(SystemColor::blue).resolve());
    // The text column starts after the 8 inset, the 2-point bar and a 6-point gap.
    const qreal x = r.left() + 8 + 2 + 6;
    labelRow(p, QStringLiteral("sparkles"), QStringLiteral("NEW RECOMMENDATION"), x, r.top() + 6 + lineHeight(5) / 2);
    p.save();
    // Clips the title 12 points short of the right edge, so a long title is cut off inside the
    // card.
    p.setClipRect(QRectF(x, r.top(), r.right() - 12 - x, r.height()));
    textAt(p, QStringLiteral("Book JetBlue flight to NYC"), miniFont(7, FontWeight::medium), Color(SystemColor::label).resolve(), x,
           r.top() + 6 + lineHeight(5) + 2 + lineHeight(7) / 2);
    p.restore();

    // The button spans the card less 8 on each side and sits directly below the top rows.
    const QRectF button(r.left() + 8, r.top() + topHeight, r.width() - 16, 4 + lineHeight(6) + 4);
    SoftShadow::paint(p, button, 2, {Color(Qt::black).opacity(0.08), 0.5, 0, 0.5});
    roundedFill(p, button, 2, Color(SystemColor::windowBackground).resolve());
    roundedStroke(p, button, 2, Color(SystemColor::separator).opacity(0.2).resolve(), 0.3);
    const QString label = added ? QStringLiteral("Added") : QStringLiteral("Add to list");
    const QFont labelFont = miniFont(6, FontWeight::medium);
    const qreal box = Symbols::boxSize(5);
    // The symbol and label are centred together in the button, so their combined width sets the
    // left edge.
    const qreal rowWidth = box + 3 + textWidth(labelFont, label);
    const qreal left = button.center().x() - rowWidth / 2;
    const Color tint = added ? Color(SystemColor::green) : Color(SystemColor::secondaryLabel);
    // The check mark springs in from nothing about its centre; the plus simply shows.
    p.save();
    if (added) {
        const QPointF centre(left + box / 2, button.center().y());
        // The floor keeps the scale above zero, so the transform never collapses; amounts above 1
        // enlarge the mark while the opacity stays clamped at 1.
        const qreal scale = std::max(0.00001, addedAmount);
        p.translate(centre);
        p.scale(scale, scale);
        p.translate(-centre);
        p.setOpacity(p.opacity() * std::clamp(addedAmount, 0.0, 1.0));
    }
    symbolAt(p, added ? QStringLiteral("checkmark") : QStringLiteral("plus"), 5, added ? FontWeight::bold : FontWeight::medium,
             tint, left, button.center().y());
    p.restore();
    // Drawn after the restore, so the label takes neither the scale nor the extra fade.
    textAt(p, label, labelFont, tint.resolve(), left + box + 3, button.center().y());
    cardEdge(p, r);
}

void paintInsightToast(QPainter& p, const QRectF& r) {
    cardFrame(p, r);
    const QRectF message = messageBox(r.width());
    const qreal stackHeight = lineHeight(5) + 2 + message.height();
    roundedFill(p, QRectF(r.left() + 8, r.top() + 6 + 8, 2, std::max(0.0, stackHeight - 16)), 1,
                Color(SystemColor::orange).resolve());
    const qreal x = r.left() + 8 + 2 + 6;
    labelRow(p, QStringLiteral("lightbulb"), QStringLiteral("NEW INSIGHT"), x, r.top() + 6 + lineHeight(5) / 2);
    p.setFont(miniFont(6, FontWeight::medium));
    p.setPen(Color(SystemColor::label).resolve());
    // The rectangle is the size messageBox measured, capped at three lines.
    p.drawText(QRectF(x, r.top() + 6 + lineHeight(5) + 2, message.width(), message.height()), Qt::TextWordWrap, insightMessage);
    symbolAt(p, QStringLiteral("chevron.right"), 5, FontWeight::medium, SystemColor::tertiaryLabel,
             r.right() - 8 - Symbols::boxSize(5), r.center().y());
    cardEdge(p, r);
}

void paintConfetti(QPainter& p, const QList<OnboardingConfettiParticle>& pieces, const QPointF& origin, double progress) {
    p.setPen(Qt::NoPen);
    for (const OnboardingConfettiParticle& piece : pieces) {
        // Each piece moves in a straight line from its start to its end offset as progress runs 0
        // to 1, fading and turning by its full rotation; e.g. progress 0.5 puts it halfway at half
        // opacity and half rotation.
        const QPointF at = origin + QPointF(piece.startX + (piece.endX - piece.startX) * progress,
                                            piece.startY + (piece.endY - piece.startY) * progress);
        p.save();
        p.setOpacity(p.opacity() * (1 - progress));
        p.translate(at);
        p.rotate(piece.rotation * progress);
        // A rectangle of 1 × 0.6 the piece size centred on the origin, so the rotation spins it in
        // place.
        roundedFill(p, QRectF(-piece.size / 2, -0.3 * piece.size, piece.size, 0.6 * piece.size), 0.5,
                    Color(piece.color).resolve());
        p.restore();
    }
}

void paintBrowser(QPainter& p, const QRectF& w) {
    SoftShadow::paint(p, w, 6, {Color(Qt::black).opacity(0.15), 8, 0, 4});
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(w, 6, 6);
    // Everything up to the restore is clipped to the rounded window, so the bars fill right into
    // the corners.
    p.setClipPath(clip);
    p.fillRect(w, Qt::white);

    // Title bar with the window buttons and the tabs.
    const QRectF bar(w.left(), w.top(), w.width(), 20);
    p.fillRect(bar, rgb(0.87, 0.88, 0.90));
    qreal x = bar.left() + 6;
    p.setPen(Qt::NoPen);
    for (const QColor& c : {rgb(0.98, 0.36, 0.35), rgb(0.99, 0.74, 0.2), rgb(0.3, 0.78, 0.33)}) {
        p.setBrush(c);
        p.drawEllipse(QRectF(x, bar.center().y() - 3.5, 7, 7));
        // Three 7-point dots with 4-point gaps between them.
        x += 7 + 4;
    }
    // Turns the last 4-point gap into 6 before the first tab.
    x += 6 - 4;
    struct Tab {
        QString title;
        qreal width;
        QColor icon;
        bool active;
    };
    // Fixed tab widths; only the first tab is active and is drawn on a white shape that joins the
    // white address bar below.
    const std::array<Tab, 4> tabs{{{eventTitle, 78, rgb(0.91, 0.47, 0.65), true},
                                   {QStringLiteral("Gmail"), 36, rgb(0.85, 0.19, 0.15), false},
                                   {QStringLiteral("JetBlue"), 40, rgb(0.0, 0.47, 0.78), false},
                                   {QStringLiteral("X"), 24, rgb(0.11, 0.63, 0.95), false}}};
    const QFont tabFont = miniFont(5, FontWeight::medium);
    for (const Tab& tab : tabs) {
        // Tabs are 14 high and stand on the bar's bottom edge.
        const QRectF r(x, bar.bottom() - 14, tab.width, 14);
        if (tab.active) {
            // Rounded top corners of radius 4 and square bottom corners, so the tab opens into the
            // address bar.
            QPainterPath shape;
            shape.moveTo(r.bottomLeft());
            shape.lineTo(r.left(), r.top() + 4);
            shape.quadTo(r.topLeft(), QPointF(r.left() + 4, r.top()));
            shape.lineTo(r.right() - 4, r.top());
            shape.quadTo(r.topRight(), QPointF(r.right(), r.top() + 4));
            shape.lineTo(r.bottomRight());
            shape.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawPath(shape);
        }
        roundedFill(p, QRectF(r.left() + 4, r.center().y() - 2.5, 5, 5), 1.2, tab.icon);
        // Elides the title to the tab width less the 4 inset, 5 icon, 3 gap and 4 right padding;
        // e.g. a 78-point tab leaves 62 points.
        const QString title = QFontMetricsF(tabFont).elidedText(tab.title, Qt::ElideRight, r.width() - 4 - 5 - 3 - 4);
        textAt(p, title, tabFont, black(tab.active ? 0.85 : 0.55), r.left() + 4 + 5 + 3, r.center().y());
        // Tabs are 2 points apart; the "+" follows the last one.
        x += tab.width + 2;
    }
    textAt(p, QStringLiteral("+"), miniFont(9), black(0.5), x + 2, bar.bottom() - 2 - lineHeight(9) / 2);

    // Address bar.
    const QRectF address(w.left(), bar.bottom(), w.width(), 17);
    // Leaves half a point at the bottom for the hairline drawn next.
    p.fillRect(address.adjusted(0, 0, 0, -0.5), Qt::white);
    p.fillRect(QRectF(address.left(), address.bottom() - 0.5, address.width(), 0.5), black(0.08));
    x = address.left() + 6;
    const QFont nav = miniFont(9);
    textAt(p, QStringLiteral("‹"), nav, black(0.5), x, address.center().y());
    x += textWidth(nav, QStringLiteral("‹")) + 3;
    textAt(p, QStringLiteral("›"), nav, black(0.5), x, address.center().y());
    x += textWidth(nav, QStringLiteral("›")) + 3;
    symbolAt(p, QStringLiteral("arrow.clockwise"), 5, FontWeight::medium, Color(Qt::black).opacity(0.5), x, address.center().y());
    x += Symbols::boxSize(5) + 5;
    const qreal moreWidth = textWidth(nav, QStringLiteral("⋮"));
    // The field fills the space between the reload symbol and the more button, leaving 5 points
    // before the button, and is 11 high, centred on the row.
    const QRectF field(x, address.center().y() - 5.5, address.right() - 6 - moreWidth - 5 - x, 11);
    roundedFill(p, field, 5.5, rgb(0.91, 0.92, 0.93));
    symbolAt(p, QStringLiteral("lock.fill"), 4, FontWeight::regular, Color(Qt::black).opacity(0.55), field.left() + 6, field.center().y());
    p.save();
    // Clips the address to the field less 6 on each side, so a long address is cut off inside the
    // field.
    p.setClipRect(field.adjusted(6, 0, -6, 0));
    textAt(p, eventAddress, miniFont(5), black(0.65), field.left() + 6 + Symbols::boxSize(4) + 3, field.center().y());
    p.restore();
    textAt(p, QStringLiteral("⋮"), nav, black(0.5), address.right() - 6 - moreWidth, address.center().y());

    // The event page.
    const QRectF page(w.left() + 7, address.bottom() + 6, w.width() - 14, w.bottom() - address.bottom() - 12);
    const QRectF band(page.left(), page.top(), page.width(), 15);
    QLinearGradient header(band.topLeft(), band.bottomLeft());
    header.setColorAt(0, rgb(0.75, 0.27, 0.2));
    header.setColorAt(1, rgb(0.84, 0.45, 0.39));
    p.setPen(Qt::NoPen);
    p.setBrush(header);
    p.drawRoundedRect(band, 2.5, 2.5);
    QFont schedule(QStringLiteral("serif"));
    schedule.setPixelSize(9);
    schedule.setItalic(true);
    textAt(p, QStringLiteral("Schedule"), schedule, sand, band.left() + 5, band.center().y());
    QFont day = miniFont(4, FontWeight::semibold);
    day.setUnderline(true);
    // Day labels are laid from right to left, starting 5 inside the band's right edge and 3 apart,
    // and the arrow goes left of the last one.
    qreal right = band.right() - 5;
    for (const QString& label : {QStringLiteral("WK2 Sun"), QStringLiteral("WK2 Sat"), QStringLiteral("WK2 Fri")}) {
        right -= textWidth(day, label);
        textAt(p, label, day, sand, right, band.center().y());
        right -= 3;
    }
    QColor arrow = sand;
    arrow.setAlphaF(0.9f);
    right -= textWidth(miniFont(5), QStringLiteral("↓"));
    textAt(p, QStringLiteral("↓"), miniFont(5), arrow, right, band.center().y());

    // Three cards with two 4-point gaps fill the page width.
    const qreal cardWidth = (page.width() - 8) / 3;
    for (int i = 0; i < 3; ++i) {
        const QRectF card(page.left() + i * (cardWidth + 4), band.bottom() + 5, cardWidth, 24);
        roundedFill(p, card, 3, rgb(0.94, 0.95, 0.96));
        roundedStroke(p, card, 3, black(0.05), 0.3);
    }
    // Two placeholder lines under the cards: one at full width, then one at 55% of it, 9 points
    // lower.
    const qreal lineTop = band.bottom() + 5 + 24 + 5;
    roundedFill(p, QRectF(page.left(), lineTop, page.width(), 4), 1.5, rgb(0.91, 0.92, 0.93));
    roundedFill(p, QRectF(page.left(), lineTop + 9, 0.55 * page.width(), 4), 1.5, rgb(0.91, 0.92, 0.93));
    p.restore();
    // Stroked after the restore, so the clip does not shave off the outer half of the edge.
    roundedStroke(p, w, 6, black(0.12), 0.5);
}
} // namespace

TodoAnimationView::TodoAnimationView(QWidget* parent) : QWidget(parent), m_ticker(new FrameTicker(this)) {
    // The illustration never takes clicks; they go to the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Appearance::repaintOnChange(this);
    // Every tick repaints; paintEvent reads the clock, so each frame shows the current loop time.
    connect(m_ticker, &FrameTicker::frame, this, qOverload<>(&QWidget::update));
}

qreal TodoAnimationView::desktopSide(const QSizeF& offered) {
    // E.g. an offered 400 × 300 gives min(340, 225) = 225.
    return std::min(0.85 * offered.width(), 0.75 * offered.height());
}

double TodoAnimationView::elapsed() const {
    // −1 before the first show, which paintDesktop treats as the start of the loop.
    if (!m_start)
        return -1;
    return std::chrono::duration<double>(Clock::shared().continuousNow() - *m_start).count();
}

void TodoAnimationView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show sets the start and the loop side; later shows continue the same loop.
    if (m_start)
        return;
    m_start = Clock::shared().continuousNow();
    // Fixes the side used for the pointer's path; the drawing itself follows the size of each
    // paint.
    m_loopSide = desktopSide(size());
}

void TodoAnimationView::paintDesktop(QPainter& p, const QSizeF& offered, double seconds, qreal loopSide) {
    const qreal s = desktopSide(offered);
    // Nothing is drawn when the offered size has no area.
    if (s <= 0)
        return;
    // Negative seconds count as loop time 0, so before the first show the desktop shows the idle
    // start.
    const double c = TodoDemoTimeline::cycleTime(std::max(0.0, seconds));
    const TodoDemoPhase phase = TodoDemoTimeline::phaseAt(seconds < 0 ? 0 : c);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Centres the square desktop in the offered area; every coordinate below is relative to its
    // top-left corner.
    p.translate((offered.width() - s) / 2, (offered.height() - s) / 2);
    const QRectF square(0, 0, s, s);

    SoftShadow::paint(p, square, 10, {Color(Qt::black).opacity(0.2), 12, 0, 6});
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(square, 10, 10);
    p.setClipPath(clip);
    p.fillRect(square, rgb(0.93, 0.92, 0.90));

    // Menu bar.
    p.fillRect(QRectF(0, 0, s, 16), white(0.85));
    symbolAt(p, QStringLiteral("apple.logo"), 8, FontWeight::medium, Color(Qt::black).opacity(0.7), 8, 8);
    const QFont clockFont = miniFont(7, FontWeight::medium);
    // The status items are placed from right to left, each step moving left by the next item's
    // width plus 6.
    qreal x = s - 8 - textWidth(clockFont, QStringLiteral("9:41"));
    textAt(p, QStringLiteral("9:41"), clockFont, black(0.6), x, 8);
    x -= 6 + Symbols::boxSize(7);
    symbolAt(p, QStringLiteral("battery.75percent"), 7, FontWeight::regular, Color(Qt::black).opacity(0.6), x, 8);
    x -= 6 + Symbols::boxSize(6);
    symbolAt(p, QStringLiteral("wifi"), 6, FontWeight::regular, Color(Qt::black).opacity(0.6), x, 8);

    // Dock.
    static const std::array<QColor, 6> dockColors{rgb(0.65, 0.75, 0.9), rgb(0.9, 0.72, 0.7),  rgb(0.72, 0.87, 0.74),
                                                   rgb(0.78, 0.74, 0.88), rgb(0.9, 0.82, 0.7), rgb(0.76, 0.76, 0.77)};
    // Six 16-point icons, five 5-point gaps and 10 of padding on each side: 141 points; the icons
    // step by 21 from 10 inside the left edge.
    const qreal dockWidth = 6 * 16 + 5 * 5 + 20;
    const QRectF dock((s - dockWidth) / 2, s - 6 - 24, dockWidth, 24);
    roundedFill(p, dock, 8, white(0.6));
    roundedStroke(p, dock, 8, black(0.08), 0.5);
    for (int i = 0; i < 6; ++i)
        roundedFill(p, QRectF(dock.left() + 10 + i * 21, dock.top() + 4, 16, 16), 3, dockColors[size_t(i)]);

    // The browser takes the middle 70% of the width and half the side in height, 46 points below
    // the top.
    paintBrowser(p, QRectF(0.15 * s, 46, 0.7 * s, 0.5 * s));

    // The two cards share one place; at most one shows at a time.
    const qreal cardWidth = 0.45 * s;
    // Both cards centre on this point; cursorAt aims at the same x and 6 points lower, on the
    // card's button.
    const QPointF cardCentre(0.775 * s - 8, s - 70);
    const TodoDemoTimeline::CardLook rec = TodoDemoTimeline::recCard(c);
    // Nearly invisible cards are skipped; the shift slides a card in from up to 40 points to the
    // right.
    if (rec.opacity > 0.001) {
        const qreal h = recToastHeight();
        const QRectF r(cardCentre.x() - cardWidth / 2 + rec.shift, cardCentre.y() - h / 2, cardWidth, h);
        p.save();
        p.setOpacity(rec.opacity);
        paintRecToast(p, r, TodoDemoTimeline::recAdded(phase), TodoDemoTimeline::addedAmount(c));
        const double confetti = TodoDemoTimeline::confettiProgress(c);
        if (confetti >= 0) {
            // Index of the loop iteration; when it changes, a burst is built once and kept for
            // that iteration's frames, e.g. 20 s into a 13.5-second loop is iteration 1.
            const int cycleIndex = int(std::floor(seconds / TodoDemoTimeline::cycle));
            if (cycleIndex != m_confettiCycle) { // a new burst each cycle
                m_confettiCycle = cycleIndex;
                UniformRandom random;
                m_confetti = OnboardingConfettiParticle::miniBurst(random);
            }
            // The burst spreads from 70 points left of and 30 above the card's centre.
            paintConfetti(p, m_confetti, r.center() - QPointF(70, 30), confetti);
        }
        p.restore();
    }
    const TodoDemoTimeline::CardLook insight = TodoDemoTimeline::insightCard(c);
    if (insight.opacity > 0.001) {
        const qreal h = insightToastHeight(cardWidth);
        p.save();
        p.setOpacity(insight.opacity);
        paintInsightToast(p, QRectF(cardCentre.x() - cardWidth / 2 + insight.shift, cardCentre.y() - h / 2, cardWidth, h));
        p.restore();
    }

    // The pointer, on the path of the loop's first desktop side.
    const QPointF cursor = seconds < 0 ? QPointF(0, 0) : TodoDemoTimeline::cursorAt(c, loopSide > 0 ? loopSide : s);
    const qreal box = Symbols::boxSize(14);
    // Rendered at the device's pixel ratio so the pointer stays sharp on dense screens.
    const QImage pointer = Symbols::image(QStringLiteral("cursorarrow"), 14, FontWeight::regular, Qt::black, p.device()->devicePixelRatioF());
    SoftShadow::paint(p, pointer, cursor - QPointF(box / 2, box / 2), {Color(Qt::black).opacity(0.3), 1, 0.5, 0.5});
    // Offsetting by half the box centres the pointer image on the cursor point.
    p.drawImage(cursor - QPointF(box / 2, box / 2), pointer);
    p.restore();
    // Stroked after the restore, outside the rounded clip.
    roundedStroke(p, square, 10, black(0.15), 0.5);
}

void TodoAnimationView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The current size for the drawing, the stored side for the pointer's path.
    paintDesktop(p, size(), elapsed(), m_loopSide);
}

} // namespace cadrix
