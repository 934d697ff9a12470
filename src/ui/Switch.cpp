/*
 * Paints a checkable button as a capsule track with a round knob, at the right end when checked
 * and at the left otherwise. The capsule keeps its sizeHint size and is centred in the widget. Its
 * colours come from the shared theme on each paint.
 */
#include "ui/Switch.h"

#include "ui/Appearance.h"
#include "ui/Color.h"
#include "ui/SoftShadow.h"

#include <QPainter>

namespace cadrix {

Switch::Switch(ControlSize size, QWidget* parent) : QAbstractButton(parent), m_size(size) {
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Appearance::repaintOnChange(this);
}

QSize Switch::sizeHint() const { return m_size == ControlSize::small ? QSize(32, 18) : QSize(40, 22); }

void Switch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    const bool dark = Theme::shared().isDark();
    const QSizeF size = sizeHint();
    // The track is centred by sizeHint, not rect(): a regular switch in a 60×30 widget gets a
    // 40×22 track at (10, 4).
    const QRectF track(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size);
    const qreal radius = track.height() / 2.0;
    QColor fill = isChecked() ? Theme::shared().color(SystemColor::accent)
                              : (dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 28));
    // While the button is pressed, the fill is drawn 10% darker.
    if (isDown())
        fill = fill.darker(110);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);

    const qreal inset = 1.5;
    // The knob diameter is the track height less 1.5 on each side: 19 for regular, 15 for small.
    const qreal knob = track.height() - 2 * inset;
    const qreal x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    const QRectF knobRect(x, track.top() + inset, knob, knob);
    SoftShadow::paint(p, knobRect, knob / 2.0, Shade{Color(Qt::black).opacity(0.25), 1.0, 0, 0.5});
    p.setBrush(dark ? QColor(230, 230, 230) : QColor(Qt::white));
    p.drawEllipse(knobRect);
}

} // namespace cadrix
