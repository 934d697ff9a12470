/*
 * Draws plain text in a theme colour and re-applies that colour to the palette whenever the
 * theme's colour scheme changes. When elides() allows, the minimum width shrinks to one ellipsis
 * and paintEvent draws the shortened text itself. In every other case QLabel's own sizing and
 * painting apply unchanged.
 */
#include "ui/Label.h"

#include <QPainter>
#include <QStyle>

namespace cadrix {

Label::Label(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Plain text is one of the conditions elides() checks, so switching to rich text later turns
    // eliding off.
    setTextFormat(Qt::PlainText);
    applyColor();
    connect(&Theme::shared(), &Theme::colorSchemeChanged, this, &Label::applyColor);
}

Label::Label(const QString& text, const QFont& font, const Color& color, QWidget* parent) : Label(text, parent) {
    setFont(font);
    setColor(color);
}

void Label::setColor(const Color& color) {
    m_color = color;
    applyColor();
}

void Label::setElideMode(Qt::TextElideMode mode) {
    m_elide = mode;
    updateGeometry();
    update();
}

void Label::applyColor() {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, m_color.resolve());
    p.setColor(QPalette::Text, m_color.resolve());
    setPalette(p);
}

// Eliding applies only to a single plain line that is not wrapped, selectable or editable; any
// other label falls back to QLabel.
bool Label::elides() const {
    return m_elide != Qt::ElideNone && !wordWrap() && textFormat() == Qt::PlainText &&
           !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable)) && !text().contains(QLatin1Char('\n'));
}

QSize Label::minimumSizeHint() const {
    QSize hint = QLabel::minimumSizeHint();
    if (elides()) {
        const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("…"));
        const QMargins m = contentsMargins();
        // qMin keeps a narrower natural hint; e.g. an ellipsis 8 wide, side margins of 2 and 2,
        // and margin() 0 give a minimum of 12.
        hint.setWidth(qMin(hint.width(), ellipsis + m.left() + m.right() + 2 * margin()));
    }
    return hint;
}

void Label::paintEvent(QPaintEvent* event) {
    if (!elides()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // The text is elided to the width left inside both the contents margins and margin(), the same
    // inset the minimum width allows for.
    const QString shown = fontMetrics().elidedText(text(), m_elide, r.width());
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    p.drawText(r, int(align) | Qt::TextSingleLine, shown);
}

} // namespace cadrix
