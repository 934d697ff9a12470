#pragma once

#include <QStringList>
#include <QWidget>

namespace cadrix {

// A segmented picker: a row of equal segments, at most one of them selected (none when the bound
// value matches no segment). Clicking a segment emits activated(index); the owner stores the choice
// and sets the selection from what it stored.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& segments, QWidget* parent = nullptr);

    // -1 selects nothing.
    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    QStringList segments() const { return m_segments; }
    // The area of a segment, for clicks and tests.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int indexAt(const QPoint& point) const;

    QStringList m_segments;
    int m_selected = -1;
    int m_pressed = -1;
};

} // namespace cadrix
