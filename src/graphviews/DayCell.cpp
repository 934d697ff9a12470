/*
 * A calendar-cell button for one day. setSlot fills it with an optional day, that day's session,
 * the selection and rolling statistics, and a slot without a day becomes a disabled blank cell.
 * The cell paints the day number and, under it, the session's visit total coloured by the
 * statistics' tone, on an accent face when selected or a faint face when a session exists. Arrow
 * keys emit stepRequested with a day offset for the owner to act on, instead of moving focus.
 */
#include "graphviews/DayCell.h"

#include "ui/Appearance.h"
#include "ui/Fonts.h"

#include <QKeyEvent>
#include <QPainter>

namespace cadrix {

DayCell::DayCell(QWidget* parent) : KeyboardButton(parent) {
    setFixedHeight(cellHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Appearance::repaintOnChange(this);
}

void DayCell::setSlot(std::optional<QDate> day, std::optional<BrowsingSession> session, bool isSelected,
                      RollingSessionStats stats) {
    m_day = day;
    m_session = std::move(session);
    // A cell without a day is never selected, whatever the caller passes.
    m_isSelected = day && isSelected;
    m_stats = stats;
    // Disabled, an empty slot takes no clicks and no focus.
    setEnabled(day.has_value());
    setCursor(day ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(day ? QLocale().toString(*day, QLocale::LongFormat) : QString());
    update();
}

void DayCell::keyPressEvent(QKeyEvent* event) {
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    // Up and Down step a whole week of seven days.
    case Qt::Key_Up: step = -7; break;
    case Qt::Key_Down: step = 7; break;
    // Every other key goes to the button, which keeps its pressing keys.
    default: KeyboardButton::keyPressEvent(event); return;
    }
    emit stepRequested(step);
}

QString DayCell::countText() const { return m_session ? QString::number(m_session->visitTotal()) : QString(); }

Color DayCell::countColor(RollingSessionStats::Tone tone) {
    switch (tone) {
    case RollingSessionStats::Tone::selected: return Color(Qt::white).opacity(0.85);
    case RollingSessionStats::Tone::high: return Color(SystemColor::red).opacity(0.9);
    case RollingSessionStats::Tone::low: return Color(SystemColor::green).opacity(0.9);
    case RollingSessionStats::Tone::usual: break;
    }
    // The usual tone, and any tone not listed above, draws yellow.
    return Color(SystemColor::yellow).opacity(0.9);
}

Color DayCell::countColor() const {
    // A day without a session is rated as zero visits.
    return countColor(m_stats.tone(m_session ? double(m_session->visitTotal()) : 0.0, m_isSelected));
}

void DayCell::paintEvent(QPaintEvent*) {
    if (!m_day)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect());
    if (m_isSelected) {
        // The rect is inset by half the 1.5-px pen so the stroke stays inside the cell, and the
        // radius shrinks by the same amount to stay parallel.
        const QRectF inner = face.adjusted(0.75, 0.75, -0.75, -0.75); // the border lies inside the edge
        p.setBrush(Color(SystemColor::accent).opacity(0.55).resolve());
        p.setPen(QPen(Color(SystemColor::accent).opacity(0.9).resolve(), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawRoundedRect(inner, 6 - 0.75, 6 - 0.75);
    } else if (m_session) {
        p.setPen(Qt::NoPen);
        p.setBrush(Color(SystemColor::label).opacity(0.05).resolve());
        p.drawRoundedRect(face, 6, 6);
    }
    if (isDown())
        p.setOpacity(0.6);

    const QFont dayFont = Fonts::system(12, m_isSelected ? FontWeight::semibold : FontWeight::regular, FontDesign::monospaced);
    const QFont countFont = Fonts::system(9, FontWeight::regular, FontDesign::monospaced);
    const QFontMetricsF dayMetrics(dayFont);
    const QFontMetricsF countMetrics(countFont);
    // Without a session, 11 px are still reserved, so the day number sits at the same height in
    // every cell.
    const qreal countHeight = m_session ? countMetrics.height() : 11.0;
    // This centres the day line, a 2-px gap and the count line: a 44-px cell with a 15-px day line
    // and an 11-px count line gives top = (44-15-2-11)/2 = 8.
    const qreal top = (height() - dayMetrics.height() - 2.0 - countHeight) / 2.0;
    p.setFont(dayFont);
    p.setPen(m_isSelected ? QColor(Qt::white) : Color(SystemColor::label).resolve());
    p.drawText(QRectF(0, top, width(), dayMetrics.height()), Qt::AlignCenter | Qt::TextSingleLine,
               QString::number(m_day->day()));
    if (m_session) {
        p.setFont(countFont);
        p.setPen(countColor().resolve());
        const QRectF line(0, top + dayMetrics.height() + 2.0, width(), countHeight);
        // The count is elided to the cell's width so that it never overflows into the neighbouring
        // cell.
        p.drawText(line, Qt::AlignCenter | Qt::TextSingleLine, countMetrics.elidedText(countText(), Qt::ElideRight, width()));
    }
    if (showsFocusRing()) {
        // A line of the window's colour inside the ring keeps it apart from the selected day's
        // accent face.
        p.setOpacity(1.0);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Color(SystemColor::windowBackground).resolve(), 1.5));
        // The inner line sits 2.75 px in, just inside the 2-px ring at 1 px, with a radius shrunk
        // to match.
        p.drawRoundedRect(face.adjusted(2.75, 2.75, -2.75, -2.75), 3.5, 3.5);
        p.setPen(QPen(Color(SystemColor::accent).resolve(), 2.0));
        p.drawRoundedRect(face.adjusted(1, 1, -1, -1), 5, 5);
    }
}

} // namespace cadrix
