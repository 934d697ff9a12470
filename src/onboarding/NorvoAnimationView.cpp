/*
 * Draws the lamp illustration. Unless a fixed time is given, the constructor starts a frame
 * ticker. Each paint first configures the LampAnimator for the widget's current size, then asks it
 * for the pose at the elapsed time and paints that pose through paintScene. Configuring resets
 * m_cycleStart, so elapsed time counts from the last size change. The helpers in the anonymous
 * namespace build the lamp from nested painter transforms: paintLamp places base, arms and joint
 * in a 70 × 100 frame, and paintHead draws cone, shade and bulb in a 36 × 30 head frame hung at
 * the head mount.
 */
#include "onboarding/NorvoAnimationView.h"

#include "onboarding/FrameTicker.h"
#include "platform/Clock.h"
#include "ui/Appearance.h"
#include "ui/Color.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace cadrix {

namespace {
const QColor lampFillGray = QColor::fromRgbF(0.3f, 0.3f, 0.3f);
const QColor lampStrokeGray = QColor::fromRgbF(0.14f, 0.14f, 0.14f);
const QColor bulbYellow = QColor::fromRgbF(1.0f, 0.88f, 0.38f);
const QColor lightOrange = QColor::fromRgbF(1.0f, 0.6f, 0.2f);
const QColor rippleOrange = QColor::fromRgbF(1.0f, 0.55f, 0.18f);

// Takes the colour by value, so the shared constants keep their own alpha. The opacity is clamped
// to 0..1 before it is applied.
QColor withOpacity(QColor c, double opacity) {
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

// Works in two passes: fill with no pen, then outline in the stroke gray with no brush, so the
// outline always lies over the fill.
void fillAndStroke(QPainter& p, const QPainterPath& path, const QColor& fill, qreal lineWidth) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(path);
    p.setPen(QPen(lampStrokeGray, lineWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Draws vertical lines, then horizontal ones, every `spacing` from 0. The extra 0.5 keeps a line
// that lands on the far edge: width 280 with spacing 28 draws x = 0, 28, …, 280. A spacing of zero
// or less returns at once and draws nothing.
void gridLines(QPainter& p, const QSizeF& size, qreal spacing) {
    if (spacing <= 0)
        return;
    for (qreal x = 0; x <= size.width() + 0.5; x += spacing)
        p.drawLine(QPointF(x, 0), QPointF(x, size.height()));
    for (qreal y = 0; y <= size.height() + 0.5; y += spacing)
        p.drawLine(QPointF(0, y), QPointF(size.width(), y));
}

// A capsule from one point to another, `width` thick.
void arm(QPainter& p, const QPointF& from, const QPointF& to, qreal width) {
    // Draws in a frame centred on the segment's midpoint and turned along it, so the capsule is an
    // axis-aligned rounded rect of the segment's length. A corner radius of width/2 makes the ends
    // semicircles. save/restore hands the caller back its own transform.
    const QPointF d = to - from;
    const qreal length = std::hypot(d.x(), d.y());
    p.save();
    p.translate((from + to) / 2);
    p.rotate(qRadiansToDegrees(std::atan2(d.y(), d.x())));
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(-length / 2, -width / 2, length, width), width / 2, width / 2);
    fillAndStroke(p, capsule, lampFillGray, 0.4);
    p.restore();
}

// Only r's size is used; the path starts at (0, 0). The top edge runs from 0.28 to 0.7 of the
// width, then down to the bottom right corner and back to the left side at 0.82 of the height, so
// the shade flares towards the lower right.
QPainterPath shadePath(const QRectF& r) {
    QPainterPath path;
    path.moveTo(0.28 * r.width(), 0);
    path.lineTo(0.7 * r.width(), 0);
    path.lineTo(r.width(), r.height());
    path.lineTo(0, 0.82 * r.height());
    path.closeSubpath();
    return path;
}

// The light cone with its narrow end at the origin, 48 wide and 34 long.
QPainterPath conePath() {
    // The two straight sides run to (±24, 34). The bottom is a quadratic curve whose control point
    // at y 40 makes it bulge below the sides' ends.
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(24, 34);
    path.quadTo(QPointF(0, 40), QPointF(-24, 34));
    path.closeSubpath();
    return path;
}

// A trapezoid whose top edge is inset by 16% of w on each side, with both bottom corners rounded
// by 2.5. For w 44 the top runs from 7.04 to 36.96.
QPainterPath basePath(qreal w, qreal h) {
    const qreal i = 0.16 * w, r = 2.5;
    QPainterPath path;
    path.moveTo(i, 0);
    path.lineTo(w - i, 0);
    path.lineTo(w - r, h - r);
    path.lineTo(w, h - r); // the arc starts at its 0° point
    // A negative sweep turns clockwise on screen, from 3 o'clock to 6 o'clock for this corner; the
    // left arc then goes from 6 to 9 o'clock.
    path.arcTo(QRectF(w - 2 * r, h - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(r, h);
    path.arcTo(QRectF(0, h - 2 * r, 2 * r, 2 * r), -90, -90);
    path.closeSubpath();
    return path;
}

void paintHead(QPainter& p, const LampState& s) {
    // Head frame 36 × 30, turned by the pitch about its bottom centre.
    p.translate(18, 30);
    p.rotate(s.headPitch);
    p.translate(-18, -30);
    // Only the yaw's size matters, so the head looks the same turned either way. At yaw 0 the cone
    // is at 0.22 opacity, and it has vanished by yaw 1/1.1 ≈ 0.91. The shade narrows by 32% per
    // unit of yaw about its bottom centre.
    const double yaw = std::fabs(s.headYaw);

    p.save();
    // The cone's tip sits at (18, 32), just under the shade's bottom centre. It is swung by
    // beamSwing degrees and stretched lengthwise by beamStretch, and drawn before the shade so the
    // shade covers its tip.
    p.translate(18, 32);
    p.rotate(s.beamSwing);
    p.scale(1, s.beamStretch);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(lightOrange, 0.22 * std::max(0.0, 1 - 1.1 * yaw)));
    p.drawPath(conePath());
    p.restore();

    p.save();
    p.translate(18, 30);
    p.scale(1 - 0.32 * yaw, 1);
    p.translate(-18, -30);
    fillAndStroke(p, shadePath(QRectF(0, 0, 36, 30)), lampFillGray, 0.8);
    // A 12 × 12 bulb centred at (18, 33), straddling the shade's bottom edge. Its fill alpha comes
    // from bulbGlow, and a thin outline follows.
    const QRectF bulb(12, 27, 12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(bulbYellow, s.bulbGlow));
    p.drawEllipse(bulb);
    p.setPen(QPen(lampStrokeGray, 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(bulb);
    p.restore();
}

// The flex is split into a contracting part c and an extending part e; at most one of them is
// nonzero. At flex −1 the elbow is at (19, 77) and the mount at (32, 58). At 0 they are at (26,
// 66) and (44, 38), and at 1 at (28, 55) and (50, 18).
void paintLamp(QPainter& p, const LampState& s) {
    const qreal flex = std::clamp(s.armFlex, -1.0, 1.0);
    const qreal c = std::max(0.0, -flex), e = std::max(0.0, flex);
    const QPointF elbow(26 - 7 * c + 2 * e, 66 - 11 * flex);
    const QPointF headMount(44 - 12 * c + 6 * e, 38 - 20 * flex);
    const QPointF baseCenter(35, 95), lowerArmBottom(38, 90);

    // The parts are drawn in order: base, lower arm, elbow joint, upper arm, then head, so each
    // later part overlaps the earlier ones.
    p.save();
    p.translate(baseCenter - QPointF(22, 5));
    fillAndStroke(p, basePath(44, 10), lampFillGray, 0.6);
    p.restore();
    arm(p, lowerArmBottom, elbow, 4.5);
    QPainterPath joint;
    joint.addEllipse(elbow, 4.5, 4.5);
    fillAndStroke(p, joint, lampFillGray, 0.5);
    arm(p, elbow, headMount, 4.5);
    p.save();
    // Puts the head frame's bottom centre (18, 30), the pitch pivot, exactly on the head mount.
    p.translate(headMount.x() - 18, headMount.y() - 15 - 15);
    paintHead(p, s);
    p.restore();
}
} // namespace

// With a fixed time no ticker is made, so the view repaints only on Qt's own events. Otherwise
// every frame signal calls the no-argument update, which qOverload<> selects.
NorvoAnimationView::NorvoAnimationView(std::optional<double> staticTime, QWidget* parent)
    : QWidget(parent), m_staticTime(staticTime) {
    Appearance::repaintOnChange(this);
    if (!staticTime) {
        m_ticker = new FrameTicker(this);
        connect(m_ticker, &FrameTicker::frame, this, qOverload<>(&QWidget::update));
    }
}

// Empty sizes and an unchanged size return early, so repeated paints don't restart the loop. Any
// real size change reconfigures the animator and restarts the clock.
void NorvoAnimationView::configureIfNeeded() {
    const QSizeF size = QWidget::size();
    if (size.width() <= 0 || size.height() <= 0)
        return;
    if (m_animator.isConfigured() && m_animator.configuredSize() == size)
        return;
    m_animator.configure(size);
    m_cycleStart = Clock::shared().continuousNow();
}

void NorvoAnimationView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    configureIfNeeded();
}

// With a fixed time the clock is never read, so the same pose comes back every call.
LampState NorvoAnimationView::currentState() const {
    const double t = m_staticTime ? *m_staticTime
                                  : std::chrono::duration<double>(Clock::shared().continuousNow() - m_cycleStart).count();
    return m_animator.state(t);
}

// Static, so any pose can be painted on any painter. The grid draws faint 5% lines every 28, then
// 9% lines every 112 over every fourth one. Rings and dots follow, and the lamp comes last, on
// top.
void NorvoAnimationView::paintScene(QPainter& p, const QSizeF& size, const LampState& s) {
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = Color(SystemColor::label).resolve();
    p.setPen(QPen(withOpacity(primary, 0.05), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    gridLines(p, size, 28);
    p.setPen(QPen(withOpacity(primary, 0.09), 0.75, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    gridLines(p, size, 112);

    p.setBrush(Qt::NoBrush);
    for (const Ripple& ring : s.ripples) {
        p.setPen(QPen(withOpacity(rippleOrange, ring.opacity), ring.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawEllipse(ring.center, ring.radius, ring.radius);
    }
    p.setPen(Qt::NoPen);
    for (const NorvoDot& dot : s.norvo) {
        p.setBrush(withOpacity(lightOrange, dot.opacity));
        p.drawEllipse(dot.position, dot.size / 2, dot.size / 2);
    }

    // The 70 × 100 figure, centred on the position, squashed and tilted about its bottom centre.
    p.save();
    // Moves the 70 × 100 frame so its centre lands on s.position. It then pivots about the bottom
    // centre (35, 100) for rotation and squash, so the base stays on its line while the body
    // squashes.
    p.translate(s.position - QPointF(35, 50));
    p.translate(35, 100);
    p.rotate(s.bodyRotation);
    p.scale(s.squash.x(), s.squash.y());
    p.translate(-35, -100);
    paintLamp(p, s);
    p.restore();
}

void NorvoAnimationView::paintEvent(QPaintEvent*) {
    // Configures again here as well as on resize, before the state is read.
    configureIfNeeded();
    QPainter p(this);
    paintScene(p, size(), currentState());
}

} // namespace cadrix
