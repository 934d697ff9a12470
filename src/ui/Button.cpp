/*
 * Draws a push button in one of three looks, with an optional symbol before its title. Setters
 * store a field, call updateGeometry when the size can change, and call update to repaint.
 * sizeHint and paintEvent both build on metrics() and labelSize(), so the hint and the drawn label
 * agree.
 */
#include "ui/Button.h"

#include "ui/Appearance.h"
#include "ui/SoftShadow.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace cadrix {

namespace {
// Space in points between the symbol box and the title; it is left out when there is no title.
constexpr qreal symbolGap = 4.0;
}

Button::Button(const QString& title, QWidget* parent) : KeyboardButton(parent) {
    setText(title);
    setFont(TextStyle(TextStyle::body).font());
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An empty action is skipped, so clicks before setAction only emit clicked().
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    Appearance::repaintOnChange(this);
}

// Delegating first runs the common setup with the body font, which the font argument then
// replaces.
Button::Button(const QString& title, Style style, ControlSize size, const QFont& font, QWidget* parent)
    : Button(title, parent) {
    setFont(font);
    setStyle(style);
    setControlSize(size);
}

void Button::setStyle(Style style) {
    m_style = style;
    updateGeometry();
    update();
}

void Button::setControlSize(ControlSize size) {
    m_size = size;
    updateGeometry();
    update();
}

void Button::setForeground(const Color& color) {
    m_foreground = color;
    update();
}

void Button::setTint(const Color& color) {
    m_tint = color;
    update();
}

void Button::setSymbol(const QString& name, qreal pointSize, FontWeight weight) {
    m_symbol = name;
    m_symbolSize = pointSize;
    m_symbolWeight = weight;
    updateGeometry();
    update();
}

void Button::setAction(std::function<void()> action) { m_action = std::move(action); }

Button::Metrics Button::metrics() const {
    switch (m_size) {
    case ControlSize::mini: return {16, 6, 4.0};
    case ControlSize::small: return {20, 8, 5.0};
    case ControlSize::regular: return {24, 10, 6.0};
    case ControlSize::large: return {30, 14, 7.0};
    }
    return {24, 10, 6.0};
}

QSizeF Button::labelSize() const {
    const QFontMetricsF fm(font());
    // An empty title adds no width or height, so a symbol-only label is exactly the symbol box.
    qreal width = text().isEmpty() ? 0.0 : fm.horizontalAdvance(text());
    qreal height = text().isEmpty() ? 0.0 : fm.height();
    if (!m_symbol.isEmpty()) {
        const qreal box = Symbols::boxSize(m_symbolSize);
        width += box + (text().isEmpty() ? 0.0 : symbolGap);
        height = qMax(height, box);
    }
    return {width, height};
}

QSize Button::sizeHint() const {
    const QSizeF label = labelSize();
    // A plain button has no face, so it hugs its label with no padding.
    if (m_style == Style::plain)
        return QSize(qCeil(label.width()), qCeil(label.height()));
    const Metrics m = metrics();
    // Example: at regular size a title 50 wide and 16 high gives 50 + 2 * 10 = 70 wide and max(24,
    // 16 + 4) = 24 high.
    return QSize(qCeil(label.width()) + 2 * m.padding, qMax(m.height, qCeil(label.height()) + 4));
}

Color Button::foreground() const {
    if (m_foreground)
        return *m_foreground;
    // White only on the prominent face, which is filled with the tint; the other styles use the
    // scheme's label colour.
    return m_style == Style::borderedProminent ? Color(Qt::white) : Color(SystemColor::label);
}

void Button::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Theme::shared().isDark();
    const bool pressed = isDown();
    if (!isEnabled())
        p.setOpacity(0.45);

    // The bordered face keeps one pixel below it for its shade.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, m_style == Style::bordered ? -1.5 : -0.5);
    const qreal radius = metrics().cornerRadius;
    if (m_style == Style::bordered) {
        // The shade is painted before the face, so the face covers it except where the face is
        // inset.
        SoftShadow::paint(p, face, radius, Shade{Color(Qt::black).opacity(dark ? 0.3 : 0.12), 0.5, 0, 0.5});
        QColor fill = dark ? QColor(255, 255, 255, 64) : QColor(255, 255, 255);
        if (pressed)
            fill = dark ? QColor(255, 255, 255, 96) : QColor(224, 224, 224);
        p.setPen(QPen(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 30), 1.0));
        p.setBrush(fill);
        p.drawRoundedRect(face, radius, radius);
    } else if (m_style == Style::borderedProminent) {
        QColor fill = m_tint.resolve();
        if (pressed)
            fill = fill.darker(115);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(face, radius, radius);
    } else if (pressed) {
        // A pressed plain button dims everything painted after this, the label included.
        p.setOpacity(p.opacity() * 0.6);
    }
    if (showsFocusRing()) {
        p.setPen(QPen(Theme::shared().color(SystemColor::accent), 2.0));
        p.setBrush(Qt::NoBrush);
        // Inset one pixel with a radius one smaller, so the two-pixel ring stays inside the face's
        // outline.
        p.drawRoundedRect(face.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }

    // The label, centred.
    const QColor color = foreground().resolve();
    const QSizeF label = labelSize();
    // The symbol and the title are centred together as one label; x then moves past the symbol and
    // the gap.
    qreal x = (width() - label.width()) / 2.0;
    if (!m_symbol.isEmpty()) {
        const qreal box = Symbols::boxSize(m_symbolSize);
        Symbols::paint(p, QRectF(x, (height() - box) / 2.0, box, box), m_symbol, m_symbolSize, m_symbolWeight, color);
        x += box + symbolGap;
    }
    if (!text().isEmpty()) {
        p.setFont(font());
        p.setPen(color);
        // The title is left-aligned from x, so its start follows the centring above.
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
}

} // namespace cadrix
