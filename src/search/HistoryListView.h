#pragma once

#include "models/HistoryEntry.h"
#include "search/HistoryListing.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QSet>
#include <functional>

namespace cadrix {

// The day-grouped history list: a header per non-empty bucket, a card per entry and, under an
// expanded card, a row per earlier visit. Custom-drawn: it keeps one small record and one offset
// per row and paints only the rows on screen, so a list of half a million entries scrolls and
// refilters without building anything per entry. The keyboard moves a focus ring over the cards
// (arrows), Return or Space presses the focused one.
class HistoryListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Row {
        enum Kind : quint8 { header, card, subVisit, spacer };
        Kind kind;
        quint8 group;      // header: the HistoryGroup
        bool last;         // subVisit: the last row under its card
        qsizetype entry;   // card, subVisit: position in the entries
        int index;         // subVisit: from 0
    };

    // `onToggle` asks to expand or collapse the card of an entry id.
    explicit HistoryListView(std::function<void(const QString& id)> onToggle, QWidget* parent = nullptr);

    // The entries, their filtered and grouped positions, and which ids are expanded. `toTop` scrolls
    // back to the first row (a new query).
    void setContent(const QList<HistoryEntry>& entries, const QList<HistoryListing::Section>& sections,
                    const QSet<QString>& expandedIDs, bool toTop);

    const QList<Row>& rows() const { return m_rows; }
    const QList<HistoryEntry>& entries() const { return m_entries; }
    // A row's rectangle in the viewport.
    QRect rowRect(int row) const;
    // The row at a viewport point; -1 for none.
    int rowAt(const QPoint& point) const;
    // The card or earlier-visit surface of a row, in the viewport; empty for others.
    QRectF surfaceRect(int row) const;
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
    void scrollContentsBy(int dx, int dy) override;

private:
    void rebuildRows();
    void updateScrollRange();
    int rowHeight(const Row& row) const;
    bool isPressable(int row) const;
    void moveCurrent(int step);
    void ensureVisible(int row);

    std::function<void(const QString&)> m_onToggle;
    QList<HistoryEntry> m_entries;
    QList<HistoryListing::Section> m_sections;
    QSet<QString> m_expanded;
    QList<Row> m_rows;
    QList<int> m_offsets; // row tops, and the total height last
    int m_pressed = -1;
    int m_current = -1;
    bool m_keyboardFocus = false;
};

} // namespace cadrix
