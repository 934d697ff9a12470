#pragma once

#include "models/HistoryEntry.h"
#include "search/HistoryListing.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QSet>
#include <functional>

namespace cadrix {

class AnimatedValue;

// The day-grouped history list: a header per non-empty bucket, a card per entry and, under an
// expanded card, a row per earlier visit. Custom-drawn: it keeps one small record and one offset
// per row and paints only the rows on screen, so a list of half a million entries scrolls and
// refilters without building anything per entry. The keyboard moves a focus ring over the cards
// (arrows), Return or Space presses the focused one. A card that expands or collapses on screen
// moves over 0.2 s: its earlier-visit rows are revealed from the top (or covered again, staying
// until the move ends) and the rows below follow; drawing and clicks use the moving geometry.
class HistoryListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Row {
        enum Kind : quint8 { header, card, subVisit, spacer };
        Kind kind;
        quint8 group;      // header: the HistoryGroup
        bool last;         // subVisit: the last row under its card
        bool open;         // card: its earlier visits follow (expanded, or moving)
        bool moving;       // card, subVisit: the card expands or collapses now
        qsizetype entry;   // card, subVisit: position in the entries
        int index;         // subVisit: from 0
    };

    // `onToggle` asks to expand or collapse the card of an entry id.
    explicit HistoryListView(std::function<void(const QString& id)> onToggle, QWidget* parent = nullptr);

    // The entries, their filtered and grouped positions, and which ids are expanded. `toTop` scrolls
    // back to the first row (a new query). A card whose expansion changed moves to its new state,
    // animated while the list is on screen, at once otherwise.
    void setContent(const QList<HistoryEntry>& entries, const QList<HistoryListing::Section>& sections,
                    const QSet<QString>& expandedIDs, bool toTop);

    const QList<Row>& rows() const { return m_rows; }
    const QList<HistoryEntry>& entries() const { return m_entries; }
    // A row's rectangle in the viewport; a moving earlier-visit row is as tall as it is uncovered.
    QRect rowRect(int row) const;
    // The row at a viewport point; -1 for none.
    int rowAt(const QPoint& point) const;
    // The card or earlier-visit surface of a row, in the viewport; empty for others. A moving
    // earlier-visit row draws its whole surface clipped to its row.
    QRectF surfaceRect(int row) const;
    // The part of a row's surface that takes a click.
    QRectF hitRect(int row) const;
    // Whether a card is expanding or collapsing now.
    bool isAnimating() const { return !m_motions.isEmpty(); }
    // What a click on the row does.
    void activate(int row);
    int currentRow() const { return m_current; }
    int contentHeight() const { return m_offsets.isEmpty() ? 0 : m_offsets.last(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void rebuildRows();
    // Recomputes the row tops from `from` on, and the scroll range.
    void layoutRows(qsizetype from);
    void updateScrollRange();
    int rowHeight(const Row& row, qreal reveal) const;
    // How much of a card's earlier visits shows: 1 at rest, the moving share while it moves.
    qreal reveal(const Row& row) const;
    // Starts moving the card of an entry id towards expanded or collapsed.
    void move(const QString& id, bool expand);
    void endMotion(const QString& id);
    // The visible part of an earlier-visit row (without the padding under the last one).
    QRect visibleRect(int row) const;
    bool isPressable(int row) const;
    void moveCurrent(int step);
    void ensureVisible(int row);

    std::function<void(const QString&)> m_onToggle;
    QList<HistoryEntry> m_entries;
    QList<HistoryListing::Section> m_sections;
    QSet<QString> m_expanded;
    QList<Row> m_rows;
    QList<int> m_offsets; // row tops, and the total height last
    QHash<QString, AnimatedValue*> m_motions; // cards expanding or collapsing, by entry id
    qsizetype m_firstMoving = -1;             // the first row of a moving card
    int m_pressed = -1;
    int m_current = -1;
    bool m_keyboardFocus = false;
};

} // namespace cadrix
