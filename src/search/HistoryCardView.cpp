/*
 * Paints history cards and the rows for their earlier visits directly with a QPainter, into a
 * rectangle the list supplies. It also reports fixed row heights derived from the fonts. A card
 * draws a shadow and a bordered surface, then a title row that ends in a visit-count pill when
 * there were two or more visits. Below comes a detail row with the domain on the left and the time
 * label and chevron on the right. The list uses height to lay out its rows, calls paint for each
 * visible one, and routes clicks through handleTap or openPage.
 */
#include "search/HistoryCardView.h"

#include "platform/WebPage.h"
#include "search/HistoryListing.h"
#include "search/HistoryPalette.h"
#include "ui/Fonts.h"
#include "ui/SoftShadow.h"
#include "ui/Symbols.h"
#include "ui/TextDirection.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

namespace cadrix {

namespace {
QFont titleFont() { return Fonts::system(13, FontWeight::medium, FontDesign::monospaced); }
QFont detailFont() { return Fonts::system(11, FontWeight::regular, FontDesign::monospaced); }
QFont badgeFont() { return Fonts::system(10, FontWeight::medium, FontDesign::monospaced); }

qreal titleRowHeight() {
    // The title row is tall enough for the title line or the visit pill, whichever is taller; the
    // pill is its font's line plus 6 px of padding.
    return qMax(QFontMetricsF(titleFont()).height(), QFontMetricsF(badgeFont()).height() + 6);
}

// A rounded rectangle filled and bordered inside its edge.
void drawSurface(QPainter& p, const QRectF& rect, qreal radius, const Color& fill, const Color& border) {
    // The fill is drawn without a pen; the border is then stroked half a pixel inside, so the 1 px
    // line lies within the rectangle instead of straddling its edge.
    p.setPen(Qt::NoPen);
    p.setBrush(fill.resolve());
    p.drawRoundedRect(rect, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(border.resolve(), 1.0));
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}
} // namespace

qreal HistoryCardView::height() {
    // Computed once from the fonts and cached. It is 10 on top, the title row, a 6 px gap, the
    // detail line and 10 below: an 18 px title row and a 14 px detail line give 58. These are the
    // insets and the gap that paint uses.
    static const qreal value = 10 + titleRowHeight() + 6 + QFontMetricsF(detailFont()).height() + 10;
    return value;
}

void HistoryCardView::paint(QPainter& p, const QRectF& card, const HistoryEntry& entry, bool isExpanded,
                            const QDateTime& now) {
    // The shadow goes first, so the surface covers all of it but the soft edge.
    SoftShadow::paint(p, card, 10, Shade{Color(Qt::black).opacity(0.12), 4, 0, 2});
    drawSurface(p, card, 10, HistoryPalette::cardFill(), HistoryPalette::hairline());

    const QRectF body = card.adjusted(12, 10, -12, -10);
    const qreal titleHeight = titleRowHeight();
    // A single visit has no pill and no chevron.
    const bool hasVisits = entry.visitCount() >= 2;

    // Title row: the title, at least 4 of space, the visit badge.
    qreal titleRight = body.right();
    if (hasVisits) {
        // The count uses the locale's digits and grouping; 1234 may read "1,234" in an English
        // locale.
        const QString count = QLocale().toString(entry.visitCount());
        const QFontMetricsF fm(badgeFont());
        const QRectF badge(0, 0, fm.horizontalAdvance(count) + 14, fm.height() + 6);
        // Pinned to the right edge of the body and centred vertically in the title row.
        const QRectF placed = badge.translated(body.right() - badge.width(), body.top() + (titleHeight - badge.height()) / 2);
        drawSurface(p, placed, placed.height() / 2, Color(SystemColor::separator).opacity(0.4), HistoryPalette::hairline());
        p.setFont(badgeFont());
        p.setPen(Color(SystemColor::secondaryLabel).resolve());
        p.drawText(placed, Qt::AlignCenter, count);
        // The title ends 4 px to the left of the pill.
        titleRight = placed.left() - 4;
    }
    // A page without a title shows its domain.
    const QString title = entry.title().isEmpty() ? entry.domain() : entry.title();
    p.setFont(titleFont());
    p.setPen(Color(SystemColor::label).resolve());
    // The width is clamped at 0, so a pill wider than the body gives an empty title rectangle
    // instead of a negative width.
    const QRectF titleRect(body.left(), body.top(), qMax<qreal>(0, titleRight - body.left()), titleHeight);
    drawTextLine(p, titleRect, title, Qt::AlignLeft | Qt::AlignVCenter);

    // Detail row: the domain, then the visit time and the chevron.
    const qreal detailTop = body.top() + titleHeight + 6;
    const QFontMetricsF fm(detailFont());
    const QRectF detail(body.left(), detailTop, body.width(), fm.height());
    qreal right = detail.right();
    if (hasVisits) {
        const qreal box = Symbols::boxSize(9);
        // The chevron points up while the card is expanded.
        Symbols::paint(p, QRectF(right - box, detail.center().y() - box / 2, box, box),
                       isExpanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), 9, FontWeight::semibold,
                       SystemColor::tertiaryLabel);
        // The time label ends 4 px before the chevron.
        right -= box + 4;
    }
    const QString time = HistoryListing::visitTimeLabel(entry.lastVisit(), now);
    p.setFont(detailFont());
    p.setPen(Color(SystemColor::secondaryLabel).resolve());
    const qreal timeWidth = fm.horizontalAdvance(time);
    // The time is never elided; the domain gets what is left, less an 8 px gap, and is elided on
    // the right.
    p.drawText(QRectF(right - timeWidth, detail.top(), timeWidth, detail.height()), Qt::AlignRight | Qt::AlignVCenter, time);
    const QRectF domainRect(detail.left(), detail.top(), qMax<qreal>(0, right - timeWidth - 8 - detail.left()), detail.height());
    p.drawText(domainRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fm.elidedText(entry.domain(), Qt::ElideRight, domainRect.width()));
}

bool HistoryCardView::handleTap(const HistoryEntry& entry) {
    // True asks the caller to toggle expansion, and the page is not opened in that case.
    if (entry.visitCount() >= 2)
        return true;
    WebPage::open(entry.url());
    return false;
}

qreal SubVisitCard::height() {
    static const qreal value = 7 + QFontMetricsF(detailFont()).height() + 7;
    return value;
}

QString SubVisitCard::timeLabel(const QDateTime& baseDate, const QDateTime& now) {
    // The same local calendar date as now gives "Today"; an invalid date, or any other day, falls
    // through to the list's own visit-time label.
    if (baseDate.isValid() && baseDate.toLocalTime().date() == now.toLocalTime().date())
        return QCoreApplication::translate("SubVisitCard", "Today");
    return HistoryListing::visitTimeLabel(baseDate, now);
}

void SubVisitCard::paint(QPainter& p, const QRectF& row, const QDateTime& baseDate, const QDateTime& now) {
    drawSurface(p, row, 7, HistoryPalette::subVisitFill(), HistoryPalette::hairline());
    const QRectF inner = row.adjusted(10, 7, -10, -7);
    const qreal box = Symbols::boxSize(10);
    Symbols::paint(p, QRectF(inner.left(), inner.center().y() - box / 2, box, box), QStringLiteral("clock.arrow.circlepath"),
                   10, FontWeight::regular, SystemColor::tertiaryLabel);
    p.setFont(detailFont());
    const QFontMetricsF fm(detailFont());
    const QString time = timeLabel(baseDate, now);
    const qreal timeWidth = fm.horizontalAdvance(time);
    p.setPen(Color(SystemColor::tertiaryLabel).resolve());
    p.drawText(QRectF(inner.right() - timeWidth, inner.top(), timeWidth, inner.height()), Qt::AlignRight | Qt::AlignVCenter, time);
    p.setPen(Color(SystemColor::secondaryLabel).resolve());
    // The label sits between the clock symbol and the time, with an 8 px gap on each side.
    const QRectF label = inner.adjusted(box + 8, 0, -(timeWidth + 8), 0);
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fm.elidedText(QCoreApplication::translate("SubVisitCard", "Previous visit"), Qt::ElideRight, label.width()));
}

void SubVisitCard::openPage(const QString& url) { WebPage::open(url); }

} // namespace cadrix
