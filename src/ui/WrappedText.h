#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

class QPainter;

namespace cadrix {

// A text broken onto lines of a fixed width, at word boundaries where it can and anywhere inside a
// word too long for a line. With a line limit, the last shown line ends in an ellipsis when text is
// cut. Measuring and drawing use the same lines, so a view that reserves height() for a text draws
// exactly into it. `lineSpacing` is added between lines. The text is laid out in its own direction
// (see TextDirection.h): a right-to-left text reads from the right, where its lines start, and an
// alignment is given as for left-to-right text.
class WrappedText {
public:
    WrappedText(const QString& text, const QFont& font, qreal width, int maxLines = 0, qreal lineSpacing = 0,
                Qt::Alignment alignment = Qt::AlignLeft);

    // The height() a text would take, worked out without breaking it into lines where the answer is
    // plain: a text that fits on one line, or that needs more than one line under a limit of two.
    static qreal heightFor(const QString& text, const QFont& font, qreal width, int maxLines = 0,
                           qreal lineSpacing = 0);

    // Height of the shown lines (all of them without a limit).
    qreal height() const;
    // Height of every line, ignoring the limit.
    qreal fullHeight() const;
    int lineCount() const { return int(m_lines.size()); }
    int shownLineCount() const;
    bool isTruncated() const { return shownLineCount() < lineCount(); }

    // Draws the shown lines with their top-left corner at `topLeft`, in the painter's pen; with
    // `strikeOut` a line runs through every shown line.
    void draw(QPainter& painter, const QPointF& topLeft, bool strikeOut = false) const;

private:
    struct Line {
        QString text;
        // The text from this line's start to the end, elided when the line is the last one shown.
        QString rest;
    };
    qreal heightOf(int lines) const;

    QFont m_font;
    qreal m_width;
    int m_maxLines;
    qreal m_lineSpacing;
    Qt::Alignment m_alignment;
    Qt::LayoutDirection m_direction;
    qreal m_lineHeight = 0;
    qreal m_ascent = 0;
    QList<Line> m_lines;
};

} // namespace cadrix
