/*
 * Draws the history list straight onto a scroll area's viewport, without child widgets. The rows
 * come from the grouping, which gives each section a span of positions and optionally maps them to
 * entries through an order list, and from the set of expanded card ids. Each section is a header
 * row followed by one row per card; an expanded card is followed by one row per earlier visit, and
 * a spacer row ends the list. findOpenCards finds each expanded or moving id's section and index,
 * and placeRows turns those into row numbers and pixel tops. spot maps any row back to its kind,
 * entry and rectangle by binary search. Expansion is animated by one AnimatedValue per id, and
 * every frame reruns placeRows.
 */
#include "search/HistoryListView.h"

#include "models/HistoryGroup.h"
#include "platform/Clock.h"
#include "search/HistoryCardView.h"
#include "ui/AnimatedValue.h"
#include "ui/Appearance.h"
#include "ui/Color.h"
#include "ui/Fonts.h"
#include "ui/SectionHeader.h"
#include "ui/KeyboardFocus.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QtMath>

namespace cadrix {

namespace {
constexpr int cardPadding = 4;   // above and below each card
constexpr int cardInset = 12;    // left and right of each card
constexpr int subIndent = 24;    // earlier visits, further in
// The gap above each earlier-visit row; one such row's step is this gap plus its height.
constexpr int subSpacing = 3;
// Empty space at the foot of the list, which is the height of the final spacer row.
constexpr int bottomSpace = 8;

int headerHeight() { return SectionHeader::height(); }
// Rounded up so that rows have whole-pixel heights that add up the same way in placeRows, spot and
// rowAt.
int cardHeight() { return qCeil(HistoryCardView::height()); }
int subHeight() { return qCeil(SubVisitCard::height()); }
// The earlier visits of an entry that get a row.
int earlierVisits(const HistoryEntry& entry) { return int(qBound(qint64(0), entry.visitCount() - 1, qint64(10000))); }
} // namespace

HistoryListView::HistoryListView(std::function<void(const QString&)> onToggle, QWidget* parent)
    : QAbstractScrollArea(parent), m_onToggle(std::move(onToggle)) {
    setFrameShape(QFrame::NoFrame);
    // Both bars are hidden, but the vertical one still holds the scroll position and range used
    // throughout.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    watchInputForKeyboardFocus();
    viewport()->setAutoFillBackground(false);
    // One scroll step is 24 px.
    verticalScrollBar()->setSingleStep(24);
    Appearance::repaintOnChange(viewport());
}

void HistoryListView::setContent(const QList<HistoryEntry>& entries, const HistoryListing::Grouping& sections,
                                 const QSet<QString>& expandedIDs, bool toTop, const HistoryEntriesChange* change) {
    // Collects the ids whose expansion differs from the previous call, in either direction; they
    // are animated further down.
    QStringList toggled;
    if (expandedIDs != m_expanded) {
        for (const QString& id : expandedIDs)
            if (!m_expanded.contains(id))
                toggled.append(id);
        for (const QString& id : std::as_const(m_expanded))
            if (!expandedIDs.contains(id))
                toggled.append(id);
    }
    // Only a different list, by data pointer or size, invalidates the cached entry positions; a
    // shared copy of the same list keeps them.
    if (entries.constData() != m_entries.constData() || entries.size() != m_entries.size()) {
        // The places of the cards asked about so far: carried over a change at the front of the
        // list, looked for again otherwise.
        QHash<QString, qsizetype> carried;
        // The end of the old entries that survive the change, in old indexes: 100 old entries with
        // 5 removed at the end give 95.
        const qsizetype keptEnd = m_entries.size() - (change ? change->removedAtEnd : 0);
        m_entries = entries;
        if (change) {
            // Entries from here to the end were appended, so a card that lost its place may be
            // among them.
            const qsizetype oldestRead = qMax<qsizetype>(0, m_entries.size() - change->insertedAtEnd);
            const auto readAgain = [&](const QByteArray& utf8, qsizetype from, qsizetype to) {
                for (qsizetype i = qMax<qsizetype>(0, from); i < qMin(to, m_entries.size()); ++i)
                    if (m_entries.at(i).visitCount() >= 2 && m_entries.at(i).hasId(utf8))
                        return i;
                return qsizetype(-1);
            };
            for (auto it = m_positions.cbegin(); it != m_positions.cend(); ++it) {
                // An old index inside the kept range shifts by the number inserted minus the
                // number removed at the front: 40, with 3 removed and 5 inserted, becomes 42. Any
                // other index is searched for, first in the new front block and then in the
                // appended tail.
                qsizetype at = it.value() >= change->removed && it.value() < keptEnd ? it.value() - change->removed + change->inserted : -1;
                if (at < 0 || at >= m_entries.size()) {
                    const QByteArray utf8 = it.key().toUtf8();
                    at = readAgain(utf8, 0, change->inserted);
                    if (at < 0)
                        at = readAgain(utf8, oldestRead, m_entries.size());
                }
                // A card that was not found is stored as -1, so entryOf does not scan for it again
                // until the list changes.
                carried.insert(it.key(), at);
            }
        }
        // Without a change description every cached position is dropped and looked up again when
        // needed.
        m_positions = std::move(carried);
    }
    m_grouping = sections;
    m_expanded = expandedIDs;
    // A press does not survive new content.
    m_pressed = -1;
    if (toTop)
        m_current = -1;
    // The expansion state changes at once; only the drawing follows it, while the list is seen.
    if (isVisible())
        for (const QString& id : std::as_const(toggled))
            move(id, m_expanded.contains(id));
    // Recomputes the open cards and the rows; the clamp below depends on the new m_rowCount.
    findOpenCards();
    // A current row past the new end is dropped instead of being moved onto another card.
    if (m_current >= m_rowCount)
        m_current = -1;
    if (toTop)
        verticalScrollBar()->setValue(0);
    viewport()->update();
}

qsizetype HistoryListView::entryOf(const QString& id) {
    // Resolves an id to its entry index and caches the answer, including -1 for no match.
    const auto known = m_positions.constFind(id);
    if (known != m_positions.constEnd())
        return *known;
    // Matched against each entry without building its id.
    const QByteArray utf8 = id.toUtf8();
    qsizetype found = -1;
    for (qsizetype i = 0; i < m_entries.size() && found < 0; ++i)
        if (m_entries.at(i).visitCount() >= 2 && m_entries.at(i).hasId(utf8))
            found = i;
    m_positions.insert(id, found);
    return found;
}

void HistoryListView::findOpenCards() {
    // Rebuilt from scratch from the expanded ids plus the ids still animating closed.
    m_open.clear();
    QSet<QString> moving;
    const auto add = [&](const QString& id) {
        const qsizetype entry = entryOf(id);
        if (entry < 0)
            return;
        // earlierVisits is the visit count minus one, clamped to 0..10000; a card with no earlier
        // visits gets no rows.
        const int earlier = earlierVisits(m_entries.at(entry));
        if (earlier == 0)
            return;
        // The entry is looked for in each section in turn. With an identity grouping this is a
        // range check; otherwise it is a binary search in the section's slice of the order list,
        // which must be sorted by entry index.
        for (qsizetype s = 0; s < m_grouping.spans.size(); ++s) {
            const HistoryListing::Grouping::Span& span = m_grouping.spans[s];
            qsizetype index = -1;
            if (m_grouping.identity) {
                if (entry >= span.begin && entry < span.end)
                    index = entry - span.begin;
            } else {
                const auto begin = m_grouping.order.cbegin() + span.begin;
                const auto end = m_grouping.order.cbegin() + span.end;
                const auto at = std::lower_bound(begin, end, entry);
                if (at != end && *at == entry)
                    index = at - begin;
            }
            if (index < 0)
                continue;
            const bool moves = m_motions.contains(id);
            if (moves)
                moving.insert(id);
            // index is the card's position within its section; it counts the closed cards above
            // the card.
            m_open.append(Open{s, index, entry, earlier, moves, id});
            return;
        }
    };
    for (const QString& id : std::as_const(m_expanded))
        add(id);
    // Cards that are closing keep their rows until their motion ends.
    for (auto it = m_motions.cbegin(); it != m_motions.cend(); ++it)
        if (!m_expanded.contains(it.key()))
            add(it.key());
    // Sorted by section and then index, the order that placeRows walks and that the binary
    // searches in openBefore and openAbove need.
    std::sort(m_open.begin(), m_open.end(),
              [](const Open& a, const Open& b) { return std::pair(a.section, a.index) < std::pair(b.section, b.index); });
    // A card that left the list (filtered out, reloaded away) has nothing left to move.
    for (auto it = m_motions.begin(); it != m_motions.end();) {
        if (moving.contains(it.key())) {
            ++it;
            continue;
        }
        // Disconnected first, so neither the frames nor the finished signal of this motion reach
        // the view any more.
        it.value()->disconnect(this);
        it.value()->deleteLater();
        it = m_motions.erase(it);
    }
    placeRows();
}

void HistoryListView::placeRows() {
    // A closed card's row: the card with padding above and below.
    const int closed = 2 * cardPadding + cardHeight();
    const int step = subSpacing + subHeight();
    m_places.resize(m_grouping.spans.size());
    int row = 0;
    int y = 0;
    qsizetype o = 0;
    for (qsizetype s = 0; s < m_grouping.spans.size(); ++s) {
        // Each section records its first row, its top, and where its open cards start in m_open.
        m_places[s] = Place{row, y, o};
        ++row;
        y += headerHeight();
        qsizetype next = 0; // the next card not yet placed
        for (; o < m_open.size() && m_open[o].section == s; ++o) {
            Open& open = m_open[o];
            // The closed cards between the previous open card and this one take one row each, at
            // closed height.
            row += int(open.index - next);
            y += int(open.index - next) * closed;
            open.row = row;
            open.top = y;
            // The earlier visits are uncovered from the top, as far as the move has come.
            const int full = open.earlier * step;
            // Three earlier visits with a 30 px step give 90 px fully open; halfway through a
            // motion 45 px show, and any value outside the range is clamped to 0..90.
            open.shown = open.moving ? qBound(0, qRound(qMax<qreal>(0.0, motionValue(open.id)) * full), full) : full;
            // The open card and each of its earlier visits count as rows, even when they are
            // partly or wholly covered.
            row += 1 + open.earlier;
            y += closed + open.shown;
            next = open.index + 1;
        }
        const qsizetype cards = m_grouping.spans[s].end - m_grouping.spans[s].begin;
        // The remaining closed cards of the section.
        row += int(cards - next);
        y += int(cards - next) * closed;
    }
    m_spacerTop = y;
    // The extra row is the spacer at m_spacerTop; an empty grouping has no rows at all.
    m_rowCount = m_grouping.spans.isEmpty() ? 0 : row + 1;
    m_height = m_grouping.spans.isEmpty() ? 0 : y + bottomSpace;
    updateScrollRange();
}

qsizetype HistoryListView::sectionOfRow(int row) const {
    // Finds the last section whose first row is at or before row; the first section starts at row
    // 0, so any row from 0 up gets a valid index.
    const auto it = std::upper_bound(m_places.begin(), m_places.end(), row, [](int r, const Place& p) { return r < p.firstRow; });
    return qsizetype(it - m_places.begin()) - 1;
}

const HistoryListView::Open* HistoryListView::openBefore(qsizetype section, int row) const {
    const qsizetype first = m_places[section].firstOpen;
    const qsizetype end = section + 1 < m_places.size() ? m_places[section + 1].firstOpen : m_open.size();
    // Finds the last open card of the section at or above row, by binary search on their sorted
    // rows, or null when there is none.
    const auto it = std::upper_bound(m_open.begin() + first, m_open.begin() + end, row, [](int r, const Open& o) { return r < o.row; });
    return it == m_open.begin() + first ? nullptr : &*(it - 1);
}

const HistoryListView::Open* HistoryListView::openAbove(qsizetype section, int y) const {
    const qsizetype first = m_places[section].firstOpen;
    const qsizetype end = section + 1 < m_places.size() ? m_places[section + 1].firstOpen : m_open.size();
    // The same search by pixel top, used by rowAt.
    const auto it = std::upper_bound(m_open.begin() + first, m_open.begin() + end, y, [](int v, const Open& o) { return v < o.top; });
    return it == m_open.begin() + first ? nullptr : &*(it - 1);
}

HistoryListView::Spot HistoryListView::spot(int r) const {
    // Defaults to the spacer row, which is returned for the last row and for any row out of range.
    Spot out{Row{Row::spacer, 0, false, false, false, -1, 0}, m_spacerTop, bottomSpace, 1.0};
    if (r < 0 || r >= m_rowCount - 1)
        return out;
    const int closed = 2 * cardPadding + cardHeight();
    const int step = subSpacing + subHeight();
    const qsizetype s = sectionOfRow(r);
    const Place& place = m_places[s];
    // The first row of a section is its header.
    if (r == place.firstRow)
        return Spot{Row{Row::header, quint8(int(m_grouping.spans[s].group)), false, false, false, -1, 0}, place.top, headerHeight(), 1.0};
    const Open* open = openBefore(s, r);
    // Without an open card above, the card index and the top follow from closed cards alone.
    qsizetype index = r - place.firstRow - 1;
    int top = place.top + headerHeight() + int(index) * closed;
    if (open) {
        // The reveal value is passed on to paintEvent, which fades moving earlier-visit rows by
        // it.
        const qreal reveal = open->moving ? motionValue(open->id) : 1.0;
        if (r == open->row)
            return Spot{Row{Row::card, 0, false, true, open->moving, open->entry, 0}, open->top, cardPadding + cardHeight(), reveal};
        if (r <= open->row + open->earlier) {
            // A row shows the part of it above the moving edge; the padding under the last one
            // stays, as under a closed card.
            const int i = r - open->row - 1;
            const bool last = i == open->earlier - 1;
            // Row i shows the part the moving edge has uncovered: with a 30 px step and 45 px
            // shown, row 0 is 30 high, row 1 is 15 and row 2 is 0, with its top held at 45.
            const int shown = qBound(0, open->shown - i * step, step);
            return Spot{Row{Row::subVisit, 0, last, false, open->moving, open->entry, i},
                        open->top + cardPadding + cardHeight() + qMin(open->shown, i * step), shown + (last ? cardPadding : 0),
                        reveal};
        }
        const int after = r - (open->row + open->earlier + 1);
        // Rows after the open block go on counting closed cards, from the one after the open card.
        index = open->index + 1 + after;
        top = open->top + closed + open->shown + after * closed;
    }
    // m_grouping.at maps a position in the grouping to an entry index.
    return Spot{Row{Row::card, 0, false, false, false, m_grouping.at(m_grouping.spans[s].begin + index), 0}, top, closed, 1.0};
}

HistoryListView::Row HistoryListView::row(int row) const { return spot(row).row; }

QList<HistoryListView::Row> HistoryListView::rows() const {
    QList<Row> all;
    all.reserve(m_rowCount);
    for (int r = 0; r < m_rowCount; ++r)
        all.append(row(r));
    return all;
}

qreal HistoryListView::motionValue(const QString& id) const {
    const AnimatedValue* motion = m_motions.value(id);
    // An id with no running motion counts as fully open.
    return motion ? motion->value() : 1.0;
}

void HistoryListView::move(const QString& id, bool expand) {
    AnimatedValue*& motion = m_motions[id];
    if (!motion) {
        // A new motion starts at the end opposite its target, 0 to open or 1 to close, and is
        // eased in and out.
        motion = new AnimatedValue(Animation::easeInOut(0.2), expand ? 0.0 : 1.0, this);
        // Each frame places the rows again, since the shown heights depend on the value.
        connect(motion, &AnimatedValue::valueChanged, this, [this] {
            placeRows();
            viewport()->update();
        });
        // The id is captured by value; by the time this runs the motion may already be gone, and
        // endMotion checks for that.
        connect(motion, &AnimatedValue::finished, this, [this, id] { endMotion(id); });
    }
    // A toggle during a move turns back from where the card is.
    motion->animateTo(expand ? 1.0 : 0.0);
}

void HistoryListView::endMotion(const QString& id) {
    // Taken out first, so that findOpenCards no longer treats the card as moving.
    AnimatedValue* motion = m_motions.take(id);
    if (!motion)
        return;
    motion->deleteLater();
    // Only the rows of this card change: they come to rest, or leave when it closed.
    for (qsizetype o = 0; o < m_open.size(); ++o) {
        Open& open = m_open[o];
        if (open.id != id)
            continue;
        open.moving = false;
        // A card that has finished closing drops its rows. A current row inside them moves to the
        // card, one below them moves up by their count, and a press below the card is cancelled.
        if (!m_expanded.contains(id)) {
            const int card = open.row;
            const int end = card + 1 + open.earlier;
            if (m_current > card)
                m_current = m_current < end ? card : m_current - open.earlier;
            if (m_pressed > card)
                m_pressed = -1;
            m_open.remove(o);
            // Sections whose open cards start after the removed one now start one place earlier.
            for (Place& place : m_places)
                if (place.firstOpen > o)
                    --place.firstOpen;
        }
        break;
    }
    placeRows();
    viewport()->update();
}

void HistoryListView::updateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // The range is the content height minus the viewport, or 0 when everything fits; the page step
    // is one viewport.
    bar->setRange(0, qMax(0, contentHeight() - viewport()->height()));
}

QRect HistoryListView::rowRect(int row) const {
    if (row < 0 || row >= m_rowCount)
        return {};
    const Spot at = spot(row);
    // In viewport coordinates: the row's content top minus the scroll offset.
    return QRect(0, at.top - verticalScrollBar()->value(), viewport()->width(), at.height);
}

int HistoryListView::rowAt(const QPoint& point) const {
    // In content coordinates.
    const int y = point.y() + verticalScrollBar()->value();
    if (m_rowCount == 0 || y < 0 || y >= contentHeight())
        return -1;
    // Anything below the last card is the spacer row.
    if (y >= m_spacerTop)
        return m_rowCount - 1;
    // Finds the section whose top is the last at or above y.
    const auto it = std::upper_bound(m_places.begin(), m_places.end(), y, [](int v, const Place& p) { return v < p.top; });
    const qsizetype s = qsizetype(it - m_places.begin()) - 1;
    const Place& place = m_places[s];
    if (y < place.top + headerHeight())
        return place.firstRow;
    const int closed = 2 * cardPadding + cardHeight();
    const int step = subSpacing + subHeight();
    if (const Open* open = openAbove(s, y)) {
        const int end = open->top + closed + open->shown;
        if (y < end) {
            // This is the distance below the open card's surface; a negative value means inside
            // the card. With a 30 px step, 45 px shown and 3 earlier visits, 10 is the first
            // earlier row and 40 the second. 47, past what is shown but still in the bottom
            // padding, is the last.
            const int below = y - (open->top + cardPadding + cardHeight());
            if (below < 0)
                return open->row;
            // Rows covered by the moving edge have no height: the point is on the row it shows.
            return open->row + 1 + (below < open->shown ? below / step : open->earlier - 1);
        }
        // Past the block, closed cards follow at a fixed height.
        return open->row + open->earlier + 1 + (y - end) / closed;
    }
    return place.firstRow + 1 + (y - place.top - headerHeight()) / closed;
}

QRectF HistoryListView::surfaceRect(int row) const {
    const QRect r = rowRect(row);
    if (r.isNull())
        return {};
    switch (this->row(row).kind) {
    // The card's surface is inset 12 px on each side and sits below the top padding.
    case Row::card: return QRectF(cardInset, r.top() + cardPadding, r.width() - 2 * cardInset, cardHeight());
    case Row::subVisit:
        // Earlier visits are indented 24 px further on the left and sit below the spacing gap.
        return QRectF(cardInset + subIndent, r.top() + subSpacing, r.width() - 2 * cardInset - subIndent, subHeight());
    default: return {};
    }
}

QRect HistoryListView::visibleRect(int row) const {
    QRect r = rowRect(row);
    // The last earlier-visit row carries the card's bottom padding, which is not part of what it
    // shows.
    if (!r.isNull() && this->row(row).kind == Row::subVisit && this->row(row).last)
        r.setHeight(qMax(0, r.height() - cardPadding));
    return r;
}

QRectF HistoryListView::hitRect(int row) const {
    if (row < 0 || row >= m_rowCount)
        return {};
    const QRectF surface = surfaceRect(row);
    // For an earlier-visit row only the uncovered part of its surface can be clicked.
    return this->row(row).kind == Row::subVisit ? surface.intersected(QRectF(visibleRect(row))) : surface;
}

bool HistoryListView::isPressable(int row) const {
    if (row < 0 || row >= m_rowCount)
        return false;
    // Headers and the spacer can never be pressed; an earlier-visit row can be pressed while at
    // rest or opening.
    const Row r = this->row(row);
    // The rows of a collapsing card are on their way out.
    return r.kind == Row::card || (r.kind == Row::subVisit && (!r.moving || m_expanded.contains(m_entries.at(r.entry).id())));
}

void HistoryListView::activate(int row) {
    if (!isPressable(row))
        return;
    const Row r = this->row(row);
    const HistoryEntry& entry = m_entries.at(r.entry);
    if (r.kind == Row::subVisit) {
        SubVisitCard::openPage(entry.url());
        return;
    }
    // A single-visit card has already opened its page in handleTap; without a toggle callback
    // there is nothing more to do.
    if (!HistoryCardView::handleTap(entry) || !m_onToggle)
        return;
    // The card clicked is where its id is: no search for it when the state comes back.
    const QString id = entry.id();
    m_positions.insert(id, r.entry);
    m_onToggle(id);
}

void HistoryListView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    if (m_rowCount == 0)
        return;
    const QDateTime now = Clock::shared().now();
    const QRect exposed = event->rect();
    // Painting starts at the first row touching the exposed area and stops at the first row below
    // it.
    int first = rowAt(QPoint(0, exposed.top()));
    if (first < 0)
        first = 0;
    for (int row = first; row < m_rowCount; ++row) {
        const Spot at = spot(row);
        const QRect r(0, at.top - verticalScrollBar()->value(), viewport()->width(), at.height);
        if (r.top() > exposed.bottom())
            break;
        const Row& data = at.row;
        // Fully covered rows of a moving card have zero height and are skipped.
        if (r.height() <= 0)
            continue;
        const bool clipped = data.kind == Row::subVisit && data.moving;
        if (clipped) {
            // A moving row shows the part of it that is uncovered, fading in as it opens.
            p.save();
            p.setClipRect(visibleRect(row));
        }
        // A pressed row dims to 0.6, and a moving earlier-visit row also fades by its motion
        // value.
        p.setOpacity((row == m_pressed ? 0.6 : 1.0) * (clipped ? at.reveal : 1.0));
        switch (data.kind) {
        case Row::header: {
            SectionHeader::paint(p, QRect(0, r.top(), r.width(), r.height()),
                                 HistoryGroup(HistoryGroup::Value(data.group)).rawValue().toUpper());
            break;
        }
        case Row::card: {
            const HistoryEntry& entry = m_entries.at(data.entry);
            HistoryCardView::paint(p, surfaceRect(row), entry, m_expanded.contains(entry.id()), now);
            break;
        }
        case Row::subVisit: SubVisitCard::paint(p, surfaceRect(row), m_entries.at(data.entry).lastVisit(), now); break;
        case Row::spacer: break;
        }
        // The ring is drawn only after keyboard navigation, not after a mouse press, and only
        // while the view has the focus.
        if (row == m_current && m_keyboardFocus && hasFocus()) {
            const QRectF surface = surfaceRect(row).adjusted(-2, -2, 2, 2);
            p.setOpacity(1.0);
            p.setPen(QPen(Color(SystemColor::accent).resolve(), 2.0));
            p.setBrush(Qt::NoBrush);
            // The ring lies 2 px outside the surface, so its radius is the card's 10 or the
            // earlier-visit row's 7 plus 2.
            const qreal radius = data.kind == Row::card ? 12 : 9;
            p.drawRoundedRect(surface, radius, radius);
        }
        if (clipped)
            p.restore();
    }
}

void HistoryListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The page step and the range depend on the viewport height.
    updateScrollRange();
}

// Rows are placed from the scroll value at paint time, so scrolling needs only a repaint.
void HistoryListView::scrollContentsBy(int, int) { viewport()->update(); }

void HistoryListView::hideEvent(QHideEvent* event) {
    QAbstractScrollArea::hideEvent(event);
    // Nothing moves unseen: a card in motion takes its final place at once.
    const QList<AnimatedValue*> motions = m_motions.values();
    // Copied first, because finishing a motion can reach endMotion and remove it from m_motions
    // during the loop.
    for (AnimatedValue* motion : motions)
        motion->finish();
}

void HistoryListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const int row = rowAt(event->position().toPoint());
    // A press counts only on a pressable row and inside its surface, not in the gaps around it.
    m_pressed = isPressable(row) && hitRect(row).contains(event->position()) ? row : -1;
    if (m_pressed >= 0) {
        m_current = m_pressed;
        // A mouse press hides the focus ring until the next arrow key.
        m_keyboardFocus = false;
    }
    viewport()->update();
}

void HistoryListView::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = m_pressed;
    m_pressed = -1;
    viewport()->update();
    if (event->button() != Qt::LeftButton || pressed < 0)
        return;
    const int row = rowAt(event->position().toPoint());
    // Activates only when the release is over the same row and surface that were pressed.
    if (row == pressed && hitRect(row).contains(event->position()))
        activate(row);
}

void HistoryListView::moveCurrent(int step) {
    int row = m_current;
    // With no current row, Down starts from row 0 and Up from the last row, moving upward.
    if (row < 0)
        row = step > 0 ? -1 : m_rowCount;
    // Skips headers, the spacer and the rows of closing cards, and stays put at either end.
    for (row += step; row >= 0 && row < m_rowCount; row += step)
        if (isPressable(row)) {
            m_current = row;
            ensureVisible(row);
            break;
        }
    viewport()->update();
}

void HistoryListView::ensureVisible(int row) {
    QScrollBar* bar = verticalScrollBar();
    const Spot at = spot(row);
    const int top = at.top;
    const int bottom = at.top + at.height;
    // Scrolls as little as needed: it aligns the row's top when the row is above the view, and its
    // bottom when it is below.
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(bottom - viewport()->height());
}

void HistoryListView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Down:
        m_keyboardFocus = true;
        moveCurrent(1);
        return;
    case Qt::Key_Up:
        m_keyboardFocus = true;
        moveCurrent(-1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Without a pressable current row, the key goes on to the base class.
        if (isPressable(m_current)) {
            activate(m_current);
            return;
        }
        break;
    case Qt::Key_Home: verticalScrollBar()->setValue(0); return;
    case Qt::Key_End: verticalScrollBar()->setValue(verticalScrollBar()->maximum()); return;
    // The page keys scroll by one viewport height, the page step set in updateScrollRange.
    case Qt::Key_PageDown: verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd); return;
    case Qt::Key_PageUp: verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub); return;
    default: break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void HistoryListView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    if (isKeyboardFocus(event)) {
        m_keyboardFocus = true;
        // The first card on screen takes the ring.
        if (!isPressable(m_current) || !rowRect(m_current).intersects(viewport()->rect())) {
            m_current = -1;
            for (int row = qMax(0, rowAt(QPoint(0, 0))); row < m_rowCount; ++row)
                if (isPressable(row)) {
                    m_current = row;
                    break;
                }
        }
    }
    viewport()->update();
}

void HistoryListView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Repaints so that the focus ring disappears.
    viewport()->update();
}

} // namespace cadrix
