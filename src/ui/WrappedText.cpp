/*
 * Breaks a text into lines at a fixed width with QTextLayout and draws up to a maximum number of
 * them, eliding the last line shown. Each stored line keeps its trimmed text and also the rest of
 * the text from its start, which draw() elides when lines are hidden. heightFor() skips the layout
 * for one- or two-line limits when the text is clearly narrower or wider than the width.
 */
#include "ui/WrappedText.h"

#include "ui/TextDirection.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextOption>
#include <cmath>

namespace cadrix {

WrappedText::WrappedText(const QString& text, const QFont& font, qreal width, int maxLines, qreal lineSpacing,
                         Qt::Alignment alignment)
    : m_font(font), m_width(width), m_maxLines(maxLines), m_lineSpacing(lineSpacing),
      m_alignment(visualAlignment(textDirection(text), alignment)), m_direction(textDirection(text)) {
    const QFontMetricsF metrics(font);
    m_lineHeight = metrics.height();
    m_ascent = metrics.ascent();
    if (text.isEmpty())
        return;

    QString flat = text;
    // Hard newlines become line separators, which QTextLayout breaks at within a single paragraph.
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option;
    // A word wider than the width is broken anywhere rather than overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(m_direction);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString part = flat.mid(line.textStart(), line.textLength());
        while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator))
            part.chop(1);
        // rest runs from the line's start to the end of the text with whitespace collapsed by
        // simplified(), so an elided last line shows how the hidden text continues.
        m_lines.append({part, flat.mid(line.textStart()).simplified()});
    }
    layout.endLayout();
}

namespace {

// The width of a text of printable ASCII alone in a fixed-pitch font: its length times the width of
// one character, without shaping it. Negative when that does not hold for the text or the font
// (checked once per font against the shaped width of every such character).
qreal fixedPitchAdvance(const QString& text, const QFont& font) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return -1;
    // Cached per thread, keyed by the font key plus letter and word spacing. A font that fails the
    // test is stored as -1, so the check runs once per font either way.
    thread_local QHash<QString, qreal> cellWidths;
    const QString key = font.key() + QString::number(font.letterSpacing()) + QString::number(font.wordSpacing());
    auto found = cellWidths.find(key);
    if (found == cellWidths.end()) {
        const QFontMetricsF metrics(font);
        QString all;
        for (char16_t c = 0x20; c <= 0x7e; ++c)
            all.append(QChar(c));
        const qreal cell = metrics.horizontalAdvance(QStringLiteral("0"));
        // The font counts as fixed pitch when all 95 printable characters shaped together measure
        // 95 cells, and a six-character sample of wide, narrow and space characters measures 6
        // cells, each within 0.01.
        const bool fixed = cell > 0 && std::abs(metrics.horizontalAdvance(all) - cell * all.size()) < 0.01 &&
                           std::abs(metrics.horizontalAdvance(QStringLiteral("Wi  .,")) - cell * 6) < 0.01;
        found = cellWidths.insert(key, fixed ? cell : -1);
    }
    return *found < 0 ? -1 : *found * text.size();
}

} // namespace

qreal WrappedText::heightFor(const QString& text, const QFont& font, qreal width, int maxLines, qreal lineSpacing) {
    if (text.isEmpty())
        return 0;
    // Any explicit break forces the full layout, since the shortcut treats the text as one run.
    const bool breaks = text.contains(QLatin1Char('\n')) || text.contains(QChar::LineSeparator) ||
                        text.contains(QChar::ParagraphSeparator);
    if (!breaks && maxLines >= 1 && maxLines <= 2) {
        // A line keeps the spaces that end it beyond its width.
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1).isSpace())
            --end;
        const QFontMetricsF metrics(font);
        const QString line = text.left(end);
        qreal advance = fixedPitchAdvance(line, font);
        if (advance < 0)
            advance = metrics.horizontalAdvance(line);
        // Close to the width, rounding could decide either way: break the text as drawing does.
        if (std::abs(advance - width) >= 1) {
            // A text that fits takes one line; one that is too wide is assumed to fill maxLines.
            // With height 16, spacing 4, maxLines 2 and advance 300 against width 200: 2 × 16 + 4
            // = 36.
            const int lines = advance < width ? 1 : maxLines;
            return lines * metrics.height() + (lines - 1) * lineSpacing;
        }
    }
    // Texts near the width, texts with breaks, and limits of 0 or above 2 take the full layout.
    return WrappedText(text, font, width, maxLines, lineSpacing).height();
}

int WrappedText::shownLineCount() const {
    // A limit of 0 or less shows every line.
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
    painter.setLayoutDirection(m_direction);
    const int shown = shownLineCount();
    for (int i = 0; i < shown; ++i) {
        QString text = m_lines[i].text;
        // Only when lines are hidden is the last shown line replaced by its elided rest, so the
        // ellipsis stands for text beyond that line.
        if (i == shown - 1 && shown < m_lines.size())
            text = metrics.elidedText(m_lines[i].rest, Qt::ElideRight, m_width);
        const qreal advance = metrics.horizontalAdvance(text);
        qreal x = topLeft.x();
        if (m_alignment & Qt::AlignHCenter)
            x += (m_width - advance) / 2;
        else if (m_alignment & Qt::AlignRight)
            x += m_width - advance;
        // Baselines step by line height plus spacing, offset from the top by the ascent.
        const qreal baseline = topLeft.y() + i * (m_lineHeight + m_lineSpacing) + m_ascent;
        painter.drawText(QPointF(x, baseline), text);
        if (strikeOut) {
            // The strike line sits strikeOutPos above the baseline, spans only the drawn text and
            // is at least 1 wide.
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
