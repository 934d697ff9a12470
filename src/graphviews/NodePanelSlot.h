#pragma once

#include "ui/Animation.h"

#include <QPointer>
#include "ui/AnimatedValue.h"
#include <QWidget>

namespace cadrix {

// The place of the node panel under the graph. The slot takes the height of its panel at once, so
// the graph above gives way in one step; the panel then comes up from the bottom edge along a spring
// (response 0.35, damping fraction 0.8), fading in. Closed, it leaves downwards along the same spring,
// fading, over the graph that has taken its room. A panel that replaces the shown one is there at
// once. Panels stay live and take input while they move; a slide running when the slot is hidden
// ends at once in its final state.
class NodePanelSlot : public QWidget {
    Q_OBJECT
public:
    explicit NodePanelSlot(QWidget* parent = nullptr);
    ~NodePanelSlot() override;

    // The spring the panel moves along.
    static Animation motion();

    // Shows `panel` (the slot takes it; none slides the shown panel out). The panel it replaces, or
    // the one that slid out, is deleted.
    void setPanel(QWidget* panel);
    // The panel shown or coming in; none while the last one slides out.
    QWidget* panel() const { return m_panel; }
    // The panel sliding out (a child of the slot's parent while it does), if any.
    QWidget* leavingPanel() const { return m_leaving; }
    bool isSliding() const { return !m_running.isNull(); }
    // Ends a running slide at once in its final state.
    void finish();
    // The height a panel needs at a width: the slot's height at rest.
    static int panelHeight(const QWidget* panel, int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

signals:
    // A slide has reached its final state (also when finished early).
    void settled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void apply(qreal progress);
    void place();
    void settle();
    void dropLeaving();

    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_leaving;
    QRect m_leavingFrom; // where the leaving panel was, in the slot's parent
    QPointer<AnimatedValue> m_running;
    qreal m_progress = 1.0;
    bool m_entering = false; // the panel is coming up
};

} // namespace cadrix
