#include "ui/WrappedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <cmath>

namespace cadrix {

WrappedText::WrappedText(const QString& text, const QFont& font, qreal width, int maxLines, qreal lineSpacing,
                         Qt::Alignment alignment)
    : m_font(font), m_width(width), m_maxLines(maxLines), m_lineSpacing(lineSpacing), m_alignment(alignment) {
    const QFontMetricsF metrics(font);
    m_lineHeight = metrics.height();
    m_ascent = metrics.ascent();
    if (text.isEmpty())
        return;

    QString flat = text;
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString part = flat.mid(line.textStart(), line.textLength());
        while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator))
            part.chop(1);
        m_lines.append({part, flat.mid(line.textStart()).simplified()});
    }
    layout.endLayout();
}

int WrappedText::shownLineCount() const {
    return m_maxLines > 0 ? std::min(m_maxLines, int(m_lines.size())) : int(m_lines.size());
}

qreal WrappedText::heightOf(int lines) const {
    return lines <= 0 ? 0 : lines * m_lineHeight + (lines - 1) * m_lineSpacing;
}

qreal WrappedText::height() const { return heightOf(shownLineCount()); }

qreal WrappedText::fullHeight() const { return heightOf(int(m_lines.size())); }

void WrappedText::draw(QPainter& painter, const QPointF& topLeft, bool strikeOut) const {
    const QFontMetricsF metrics(m_font);
    painter.save();
    painter.setFont(m_font);
    const int shown = shownLineCount();
    for (int i = 0; i < shown; ++i) {
        QString text = m_lines[i].text;
        if (i == shown - 1 && shown < m_lines.size())
            text = metrics.elidedText(m_lines[i].rest, Qt::ElideRight, m_width);
        const qreal advance = metrics.horizontalAdvance(text);
        qreal x = topLeft.x();
        if (m_alignment & Qt::AlignHCenter)
            x += (m_width - advance) / 2;
        else if (m_alignment & Qt::AlignRight)
            x += m_width - advance;
        const qreal baseline = topLeft.y() + i * (m_lineHeight + m_lineSpacing) + m_ascent;
        painter.drawText(QPointF(x, baseline), text);
        if (strikeOut) {
            const qreal y = baseline - metrics.strikeOutPos();
            painter.save();
            QPen pen = painter.pen();
            pen.setWidthF(std::max<qreal>(1.0, metrics.lineWidth()));
            painter.setPen(pen);
            painter.drawLine(QPointF(x, y), QPointF(x + advance, y));
            painter.restore();
        }
    }
    painter.restore();
}

} // namespace cadrix
