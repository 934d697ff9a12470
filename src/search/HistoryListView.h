#pragma once

#include "history/HistoryEntriesChange.h"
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
// expanded card, a row per earlier visit. Custom-drawn and computed: it keeps where each section
// begins and the few open cards, and works out any row and its place from them, so neither a new
// filter nor a card that opens builds anything per entry; it paints only the rows on screen. The keyboard moves a focus ring over the cards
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

    // The entries, their filtered positions in day buckets (ascending within each), and which ids
    // are expanded. `toTop` scrolls back to the first row (a new query). A card whose expansion
    // changed moves to its new state, animated while the list is on screen, at once otherwise.
    // `change`, when given, says how `entries` follows from the entries given before, so that the
    // places of the expanded cards are carried over instead of searched for again.
    void setContent(const QList<HistoryEntry>& entries, const HistoryListing::Grouping& sections,
                    const QSet<QString>& expandedIDs, bool toTop, const HistoryEntriesChange* change = nullptr);

    int rowCount() const { return m_rowCount; }
    // One row; a spacer for a row out of range.
    Row row(int row) const;
    // Every row, worked out one by one (tests and tools).
    QList<Row> rows() const;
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
    int contentHeight() const { return m_height; }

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
    // A card whose earlier visits follow it: expanded, or moving. `row`, `top` and `shown` (the
    // height its earlier visits take now, without the padding under the last) come from placeRows.
    struct Open {
        qsizetype section;
        qsizetype index; // in the section's rows
        qsizetype entry;
        int earlier;
        bool moving;
        QString id;
        int row = 0;
        int top = 0;
        int shown = 0;
    };
    // Where a section begins, and its first open card.
    struct Place {
        int firstRow;
        int top;
        qsizetype firstOpen;
    };
    // A row with its top and height in the content.
    struct Spot {
        Row row;
        int top;
        int height;
        qreal reveal; // of a moving card's earlier visits
    };

    // Finds the open cards in the sections again (after new content or a move that ended).
    void findOpenCards();
    // Works out where the sections and open cards begin, and the scroll range.
    void placeRows();
    Spot spot(int row) const;
    qsizetype sectionOfRow(int row) const;
    // The last open card of a section at or before a row (or a content position); null for none.
    const Open* openBefore(qsizetype section, int row) const;
    const Open* openAbove(qsizetype section, int y) const;
    // The position of the entry with an id among the entries with earlier visits; -1 for none.
    qsizetype entryOf(const QString& id);
    void updateScrollRange();
    qreal motionValue(const QString& id) const;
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
    // The positions shown, section after section.
    HistoryListing::Grouping m_grouping;
    QSet<QString> m_expanded;
    QList<Open> m_open;   // by section, then index
    QList<Place> m_places; // per section
    int m_rowCount = 0;
    int m_spacerTop = 0;
    int m_height = 0;
    // Where the ids asked about sit in the entries (-1: not there).
    QHash<QString, qsizetype> m_positions;
    QHash<QString, AnimatedValue*> m_motions; // cards expanding or collapsing, by entry id
    int m_pressed = -1;
    int m_current = -1;
    bool m_keyboardFocus = false;
};

} // namespace cadrix
