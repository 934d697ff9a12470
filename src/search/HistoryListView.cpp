#include "search/HistoryListView.h"

#include "models/HistoryGroup.h"
#include "platform/Clock.h"
#include "search/HistoryCardView.h"
#include "ui/AnimatedValue.h"
#include "ui/Appearance.h"
#include "ui/Color.h"
#include "ui/Fonts.h"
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
constexpr int subSpacing = 3;
constexpr int bottomSpace = 8;

QFont headerFont() {
    QFont font = Fonts::system(10, FontWeight::medium, FontDesign::monospaced);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}
int headerHeight() {
    static const int value = 14 + qCeil(QFontMetricsF(headerFont()).height()) + 4;
    return value;
}
int cardHeight() { return qCeil(HistoryCardView::height()); }
int subHeight() { return qCeil(SubVisitCard::height()); }
// The earlier visits of an entry that get a row.
int earlierVisits(const HistoryEntry& entry) { return int(qBound(qint64(0), entry.visitCount() - 1, qint64(10000))); }
} // namespace

HistoryListView::HistoryListView(std::function<void(const QString&)> onToggle, QWidget* parent)
    : QAbstractScrollArea(parent), m_onToggle(std::move(onToggle)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    watchInputForKeyboardFocus();
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    Appearance::repaintOnChange(viewport());
}

void HistoryListView::setContent(const QList<HistoryEntry>& entries, const QList<HistoryListing::Section>& sections,
                                 const QSet<QString>& expandedIDs, bool toTop) {
    QStringList toggled;
    if (expandedIDs != m_expanded) {
        for (const QString& id : expandedIDs)
            if (!m_expanded.contains(id))
                toggled.append(id);
        for (const QString& id : std::as_const(m_expanded))
            if (!expandedIDs.contains(id))
                toggled.append(id);
    }
    m_entries = entries;
    m_sections = sections;
    m_expanded = expandedIDs;
    m_pressed = -1;
    if (toTop)
        m_current = -1;
    // The expansion state changes at once; only the drawing follows it, while the list is seen.
    if (isVisible())
        for (const QString& id : std::as_const(toggled))
            move(id, m_expanded.contains(id));
    rebuildRows();
    if (toTop)
        verticalScrollBar()->setValue(0);
    viewport()->update();
}

int HistoryListView::rowHeight(const Row& row, qreal reveal) const {
    switch (row.kind) {
    case Row::header: return headerHeight();
    case Row::card: return cardPadding + cardHeight() + (row.open ? 0 : cardPadding);
    case Row::subVisit: {
        // The earlier visits are uncovered from the top: a row shows the part of it above the
        // moving edge. The padding under the last one stays, as under a closed card.
        const int step = subSpacing + subHeight();
        int shown = step;
        if (reveal < 1.0) {
            const int edge = qRound(qMax<qreal>(0.0, reveal) * earlierVisits(m_entries[row.entry]) * step);
            shown = qBound(0, edge - row.index * step, step);
        }
        return shown + (row.last ? cardPadding : 0);
    }
    case Row::spacer: return bottomSpace;
    }
    return 0;
}

qreal HistoryListView::reveal(const Row& row) const {
    if (!row.moving)
        return 1.0;
    const AnimatedValue* motion = m_motions.value(m_entries[row.entry].id());
    return motion ? motion->value() : 1.0;
}

void HistoryListView::move(const QString& id, bool expand) {
    AnimatedValue*& motion = m_motions[id];
    if (!motion) {
        motion = new AnimatedValue(Animation::easeInOut(0.2), expand ? 0.0 : 1.0, this);
        connect(motion, &AnimatedValue::valueChanged, this, [this] {
            layoutRows(m_firstMoving);
            viewport()->update();
        });
        connect(motion, &AnimatedValue::finished, this, [this, id] { endMotion(id); });
    }
    // A toggle during a move turns back from where the card is.
    motion->animateTo(expand ? 1.0 : 0.0);
}

void HistoryListView::endMotion(const QString& id) {
    AnimatedValue* motion = m_motions.take(id);
    if (!motion)
        return;
    motion->deleteLater();
    // Only the rows of this card change: they come to rest, or leave when it closed. The rest of
    // the list is not built again, so the end of a move costs no more than one of its frames.
    const bool open = m_expanded.contains(id);
    for (qsizetype i = qMax<qsizetype>(0, m_firstMoving); i < m_rows.size(); ++i) {
        Row& card = m_rows[i];
        if (card.kind != Row::card || !card.moving || m_entries[card.entry].id() != id)
            continue;
        qsizetype end = i + 1;
        while (end < m_rows.size() && m_rows[end].kind == Row::subVisit && m_rows[end].entry == card.entry)
            ++end;
        card.moving = false;
        if (open) {
            for (qsizetype k = i + 1; k < end; ++k)
                m_rows[k].moving = false;
        } else {
            card.open = false;
            const qsizetype removed = end - i - 1;
            m_rows.remove(i + 1, removed);
            m_offsets.resize(m_rows.size() + 1);
            if (m_current > i)
                m_current = m_current < end ? int(i) : int(m_current - removed);
            if (m_pressed > i)
                m_pressed = -1;
        }
        layoutRows(i);
        break;
    }
    m_firstMoving = -1;
    if (!m_motions.isEmpty())
        for (qsizetype i = 0; i < m_rows.size() && m_firstMoving < 0; ++i)
            if (m_rows[i].moving)
                m_firstMoving = i;
    viewport()->update();
}

void HistoryListView::rebuildRows() {
    m_rows.clear();
    qsizetype total = 1;
    for (const HistoryListing::Section& section : m_sections)
        total += 1 + section.rows.size();
    m_rows.reserve(total);
    m_firstMoving = -1;
    QSet<QString> moving;
    // The few ids expanded or moving, matched against each entry without building its id.
    QList<std::pair<QByteArray, QString>> marked;
    for (const QString& id : std::as_const(m_expanded))
        marked.append({id.toUtf8(), id});
    for (auto it = m_motions.cbegin(); it != m_motions.cend(); ++it)
        if (!m_expanded.contains(it.key()))
            marked.append({it.key().toUtf8(), it.key()});
    for (const HistoryListing::Section& section : m_sections) {
        m_rows.append(Row{Row::header, quint8(int(section.group)), false, false, false, -1, 0});
        for (qsizetype entry : section.rows) {
            const HistoryEntry& e = m_entries[entry];
            bool moves = false, open = false;
            if (e.visitCount() >= 2 && !marked.isEmpty()) {
                const QString* found = nullptr;
                for (const auto& [utf8, id] : std::as_const(marked))
                    if (e.hasId(utf8)) {
                        found = &id;
                        break;
                    }
                if (!found) {
                    m_rows.append(Row{Row::card, 0, false, false, false, entry, 0});
                    continue;
                }
                const QString& id = *found;
                moves = !m_motions.isEmpty() && m_motions.contains(id);
                open = moves || (!m_expanded.isEmpty() && m_expanded.contains(id));
                if (moves) {
                    moving.insert(id);
                    if (m_firstMoving < 0)
                        m_firstMoving = m_rows.size();
                }
            }
            m_rows.append(Row{Row::card, 0, false, open, moves, entry, 0});
            if (open) {
                const int earlier = earlierVisits(e);
                for (int i = 0; i < earlier; ++i)
                    m_rows.append(Row{Row::subVisit, 0, i == earlier - 1, false, moves, entry, i});
            }
        }
    }
    if (!m_sections.isEmpty())
        m_rows.append(Row{Row::spacer, 0, false, false, false, -1, 0});
    // A card that left the list (filtered out, reloaded away) has nothing left to move.
    for (auto it = m_motions.begin(); it != m_motions.end();) {
        if (moving.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->disconnect(this);
        it.value()->deleteLater();
        it = m_motions.erase(it);
    }

    m_offsets.resize(m_rows.size() + 1);
    layoutRows(0);
    if (m_current >= m_rows.size())
        m_current = -1;
}

void HistoryListView::layoutRows(qsizetype from) {
    from = qBound<qsizetype>(0, from, m_rows.size());
    int y = from == 0 ? 0 : m_offsets[from];
    qreal shown = 1.0; // of the card whose earlier visits come next
    for (qsizetype i = from; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        if (row.kind == Row::card || (i == from && row.kind == Row::subVisit))
            shown = reveal(row);
        m_offsets[i] = y;
        y += rowHeight(row, row.kind == Row::subVisit ? shown : 1.0);
    }
    m_offsets[m_rows.size()] = y;
    updateScrollRange();
}

void HistoryListView::updateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, qMax(0, contentHeight() - viewport()->height()));
}

QRect HistoryListView::rowRect(int row) const {
    if (row < 0 || row >= m_rows.size())
        return {};
    const int top = m_offsets[row] - verticalScrollBar()->value();
    return QRect(0, top, viewport()->width(), m_offsets[row + 1] - m_offsets[row]);
}

int HistoryListView::rowAt(const QPoint& point) const {
    const int y = point.y() + verticalScrollBar()->value();
    if (m_rows.isEmpty() || y < 0 || y >= contentHeight())
        return -1;
    const auto it = std::upper_bound(m_offsets.begin(), m_offsets.end(), y);
    return int(it - m_offsets.begin()) - 1;
}

QRectF HistoryListView::surfaceRect(int row) const {
    const QRect r = rowRect(row);
    if (r.isNull())
        return {};
    switch (m_rows[row].kind) {
    case Row::card: return QRectF(cardInset, r.top() + cardPadding, r.width() - 2 * cardInset, cardHeight());
    case Row::subVisit:
        return QRectF(cardInset + subIndent, r.top() + subSpacing, r.width() - 2 * cardInset - subIndent, subHeight());
    default: return {};
    }
}

QRect HistoryListView::visibleRect(int row) const {
    QRect r = rowRect(row);
    if (!r.isNull() && m_rows[row].kind == Row::subVisit && m_rows[row].last)
        r.setHeight(qMax(0, r.height() - cardPadding));
    return r;
}

QRectF HistoryListView::hitRect(int row) const {
    if (row < 0 || row >= m_rows.size())
        return {};
    const QRectF surface = surfaceRect(row);
    return m_rows[row].kind == Row::subVisit ? surface.intersected(QRectF(visibleRect(row))) : surface;
}

bool HistoryListView::isPressable(int row) const {
    if (row < 0 || row >= m_rows.size())
        return false;
    const Row& r = m_rows[row];
    // The rows of a collapsing card are on their way out.
    return r.kind == Row::card || (r.kind == Row::subVisit && (!r.moving || m_expanded.contains(m_entries[r.entry].id())));
}

void HistoryListView::activate(int row) {
    if (!isPressable(row))
        return;
    const Row& r = m_rows[row];
    const HistoryEntry& entry = m_entries[r.entry];
    if (r.kind == Row::subVisit) {
        SubVisitCard::openPage(entry.url());
        return;
    }
    if (HistoryCardView::handleTap(entry) && m_onToggle)
        m_onToggle(entry.id());
}

void HistoryListView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    if (m_rows.isEmpty())
        return;
    const QDateTime now = Clock::shared().now();
    const QRect exposed = event->rect();
    int first = rowAt(QPoint(0, exposed.top()));
    if (first < 0)
        first = 0;
    for (int row = first; row < m_rows.size(); ++row) {
        const QRect r = rowRect(row);
        if (r.top() > exposed.bottom())
            break;
        const Row& data = m_rows[row];
        if (r.height() <= 0)
            continue;
        const bool clipped = data.kind == Row::subVisit && data.moving;
        if (clipped) {
            // A moving row shows the part of it that is uncovered, fading in as it opens.
            p.save();
            p.setClipRect(visibleRect(row));
        }
        p.setOpacity((row == m_pressed ? 0.6 : 1.0) * (clipped ? reveal(data) : 1.0));
        switch (data.kind) {
        case Row::header: {
            p.setFont(headerFont());
            p.setPen(Color(SystemColor::secondaryLabel).resolve());
            p.drawText(QRect(16, r.top() + 14, r.width() - 32, r.height() - 18), Qt::AlignLeft | Qt::AlignVCenter,
                       HistoryGroup(HistoryGroup::Value(data.group)).rawValue().toUpper());
            break;
        }
        case Row::card: {
            const HistoryEntry& entry = m_entries[data.entry];
            HistoryCardView::paint(p, surfaceRect(row), entry, m_expanded.contains(entry.id()), now);
            break;
        }
        case Row::subVisit: SubVisitCard::paint(p, surfaceRect(row)); break;
        case Row::spacer: break;
        }
        if (row == m_current && m_keyboardFocus && hasFocus()) {
            const QRectF surface = surfaceRect(row).adjusted(-2, -2, 2, 2);
            p.setOpacity(1.0);
            p.setPen(QPen(Color(SystemColor::accent).resolve(), 2.0));
            p.setBrush(Qt::NoBrush);
            const qreal radius = data.kind == Row::card ? 12 : 9;
            p.drawRoundedRect(surface, radius, radius);
        }
        if (clipped)
            p.restore();
    }
}

void HistoryListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void HistoryListView::scrollContentsBy(int, int) { viewport()->update(); }

void HistoryListView::hideEvent(QHideEvent* event) {
    QAbstractScrollArea::hideEvent(event);
    // Nothing moves unseen: a card in motion takes its final place at once.
    const QList<AnimatedValue*> motions = m_motions.values();
    for (AnimatedValue* motion : motions)
        motion->finish();
}

void HistoryListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const int row = rowAt(event->position().toPoint());
    m_pressed = isPressable(row) && hitRect(row).contains(event->position()) ? row : -1;
    if (m_pressed >= 0) {
        m_current = m_pressed;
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
    if (row == pressed && hitRect(row).contains(event->position()))
        activate(row);
}

void HistoryListView::moveCurrent(int step) {
    int row = m_current;
    if (row < 0)
        row = step > 0 ? -1 : int(m_rows.size());
    for (row += step; row >= 0 && row < m_rows.size(); row += step)
        if (isPressable(row)) {
            m_current = row;
            ensureVisible(row);
            break;
        }
    viewport()->update();
}

void HistoryListView::ensureVisible(int row) {
    QScrollBar* bar = verticalScrollBar();
    const int top = m_offsets[row];
    const int bottom = m_offsets[row + 1];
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
        if (isPressable(m_current)) {
            activate(m_current);
            return;
        }
        break;
    case Qt::Key_Home: verticalScrollBar()->setValue(0); return;
    case Qt::Key_End: verticalScrollBar()->setValue(verticalScrollBar()->maximum()); return;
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
            for (int row = qMax(0, rowAt(QPoint(0, 0))); row < m_rows.size(); ++row)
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
    viewport()->update();
}

} // namespace cadrix
