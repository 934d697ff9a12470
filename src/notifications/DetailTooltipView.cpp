/*
 * Lays out and paints a to-do's detail bubble. The widget's size and its paint share one set of
 * insets and the same wrapped-text helpers, so the measured height and the drawn text always
 * agree. setContent stores the texts and colour, then resizes to the new hint. A left click inside
 * the bubble, but not in the shade margin around it, emits clicked().
 */
#include "notifications/DetailTooltipView.h"

#include "notifications/TooltipCoordinator.h"
#include "ui/Appearance.h"
#include "ui/SoftShadow.h"
#include "ui/Fonts.h"
#include "ui/WrappedText.h"

#include <QMouseEvent>
#include <QPainter>

namespace cadrix {

namespace {
constexpr qreal insetX = 12;
constexpr qreal insetY = 20;
constexpr qreal barWidth = 3;
constexpr qreal barToText = 10;
constexpr qreal stackSpacing = 12;
// The text column is the bubble width less both horizontal insets, the accent bar and the gap
// after it, which is 37 points in all.
constexpr qreal textWidth = TooltipCoordinator::bubbleWidth - 2 * insetX - barWidth - barToText;

// Title and detail are built by these two helpers both when measuring and when painting, so height
// and drawing use the same font and width.
WrappedText titleText(const QString& title) {
    return WrappedText(title, Fonts::system(13, FontWeight::medium, FontDesign::monospaced), textWidth, 0, 2,
                       Qt::AlignHCenter);
}
WrappedText detailText(const QString& detail) {
    return WrappedText(detail, Fonts::system(12, FontWeight::regular, FontDesign::monospaced), textWidth, 0, 4);
}
} // namespace

DetailTooltipView::DetailTooltipView(const QString& title, const QString& detail, const QColor& accentColor,
                                     QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    Appearance::repaintOnChange(this);
    setContent(title, detail, accentColor);
}

void DetailTooltipView::setContent(const QString& title, const QString& detail, const QColor& accentColor) {
    m_title = title;
    m_detail = detail;
    m_accentColor = accentColor;
    // Resizing to the hint and calling updateGeometry makes both the widget and any layout holding
    // it take up the new height.
    resize(sizeHint());
    updateGeometry();
    update();
}

qreal DetailTooltipView::bubbleHeight() const {
    // Stacked top to bottom: title, gap, a 1-point rule, gap, detail. The total, plus 20 points
    // above and below, is rounded up to whole points.
    const qreal content = titleText(m_title).height() + stackSpacing + 1 + stackSpacing + detailText(m_detail).height();
    return std::ceil(content + 2 * insetY);
}

QRectF DetailTooltipView::bubbleRect() const {
    // The bubble sits shadeMargin in from the widget's top-left corner, leaving room for the shade
    // on every side.
    return QRectF(shadeMargin, shadeMargin, TooltipCoordinator::bubbleWidth, bubbleHeight());
}

QSize DetailTooltipView::sizeHint() const {
    return QSize(int(TooltipCoordinator::bubbleWidth + 2 * shadeMargin), int(bubbleHeight() + 2 * shadeMargin));
}

void DetailTooltipView::mouseReleaseEvent(QMouseEvent* event) {
    // Clicks on the transparent shade margin fall outside the bubble and do nothing.
    if (event->button() == Qt::LeftButton && bubbleRect().contains(event->position()))
        emit clicked();
}

void DetailTooltipView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::shared();
    const QRectF bubble = bubbleRect();

    // The shade is painted first so the card covers it.
    SoftShadow::paint(p, bubble, 10, Shade{Color(Qt::black).opacity(0.08), 4, 0, 2});
    p.setPen(Qt::NoPen);
    p.setBrush(theme.color(SystemColor::controlBackground));
    p.drawRoundedRect(bubble, 10, 10);
    p.setPen(QPen(Color(SystemColor::separator).opacity(0.5).resolve(), 1));
    p.setBrush(Qt::NoBrush);
    // Inset by half a point so the 1-point border falls exactly inside the bubble edge, with the
    // radius reduced to match.
    p.drawRoundedRect(bubble.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);

    const QRectF row = bubble.adjusted(insetX, insetY, -insetX, -insetY);
    p.setPen(Qt::NoPen);
    p.setBrush(m_accentColor);
    // The accent bar runs the full height of the content row, beside both texts.
    p.drawRoundedRect(QRectF(row.left(), row.top(), barWidth, row.height()), 2, 2);

    const qreal left = row.left() + barWidth + barToText;
    const WrappedText title = titleText(m_title);
    p.setPen(theme.color(SystemColor::label));
    title.draw(p, QPointF(left, row.top()));
    const qreal ruleY = row.top() + title.height() + stackSpacing;
    // A rule 48 points wide, centred in the text column, one gap below the title.
    p.fillRect(QRectF(left + (textWidth - 48) / 2, ruleY, 48, 1), Color(SystemColor::separator).opacity(0.6).resolve());
    p.setPen(theme.color(SystemColor::secondaryLabel));
    // The detail starts one gap below the 1-point rule, matching the sum in bubbleHeight.
    detailText(m_detail).draw(p, QPointF(left, ruleY + 1 + stackSpacing));
}

} // namespace cadrix
