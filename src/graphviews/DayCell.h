#pragma once

#include "graphviews/BrowsingSession.h"
#include "graphviews/RollingSessionStats.h"
#include "ui/Color.h"
#include "ui/KeyboardButton.h"

#include <QDate>
#include <optional>

namespace cadrix {

// One slot of the month grid: the day number and, on a day with a session, its visit total coloured
// against the recent sessions; the selected day on the accent colour. An empty slot draws nothing
// and takes no clicks. The keyboard presses the cell that has the focus (Space or Return), and the
// arrow keys ask to move the focus to a neighbouring day.
class DayCell : public KeyboardButton {
    Q_OBJECT
public:
    static constexpr int cellHeight = 52;

    explicit DayCell(QWidget* parent = nullptr);

    void setSlot(std::optional<QDate> day, std::optional<BrowsingSession> session, bool isSelected,
                 RollingSessionStats stats);

    std::optional<QDate> day() const { return m_day; }
    const std::optional<BrowsingSession>& session() const { return m_session; }
    bool isSelected() const { return m_isSelected; }
    // The visit total as shown, empty without a session.
    QString countText() const;
    Color countColor() const;

    static Color countColor(RollingSessionStats::Tone tone);

    QSize sizeHint() const override { return {40, cellHeight}; }
    QSize minimumSizeHint() const override { return {10, cellHeight}; }

signals:
    // An arrow key: the focus should move this many slots (1 or 7, back or forth).
    void stepRequested(int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<QDate> m_day;
    std::optional<BrowsingSession> m_session;
    bool m_isSelected = false;
    RollingSessionStats m_stats;
};

} // namespace cadrix
