/*
 * Hosts one panel widget under the graph and animates its arrival and departure. setPanel decides
 * which widget moves: the incoming panel when an empty slot is visible, the outgoing one when a
 * visible slot with a parent is cleared, and none when one panel replaces another. One
 * AnimatedValue drives apply(), which fades the moving widget and either slides the leaving panel
 * down inside the parent or places the entering panel through place(). settle() ends every run,
 * whether it completes or finish() cuts it short. m_progress and m_entering are shared by apply,
 * place and settle.
 */
#include "graphviews/NodePanelSlot.h"

#include "ui/AnimatedValue.h"

#include <QGraphicsOpacityEffect>
#include <algorithm>
#include <cmath>

namespace cadrix {

NodePanelSlot::NodePanelSlot(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the layout give the slot exactly its panel's height at the current
    // width, through heightForWidth below.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

NodePanelSlot::~NodePanelSlot() {
    // A panel on its way out lives in the parent; it goes with the slot.
    delete m_leaving;
}

Animation NodePanelSlot::motion() { return Animation::spring(0.35, 0.8); }

int NodePanelSlot::panelHeight(const QWidget* panel, int width) {
    // A null panel gives 0, so the slot collapses as soon as it is emptied, even while the old
    // panel is still sliding out over the parent.
    if (!panel)
        return 0;
    return panel->hasHeightForWidth() ? panel->heightForWidth(width) : panel->sizeHint().height();
}

int NodePanelSlot::heightForWidth(int width) const { return panelHeight(m_panel, width); }

QSize NodePanelSlot::sizeHint() const {
    const int width = m_panel ? m_panel->sizeHint().width() : 0;
    // Before the first resize width() is 0, so the panel's preferred width is used to measure the
    // height instead.
    return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

void NodePanelSlot::setPanel(QWidget* panel) {
    if (panel == m_panel)
        return;
    // A slide still running is cut off without settle(); its state is reset here and any leaving
    // panel is dropped, so a new slide never overlaps an old one.
    AnimatedValue::stop(m_running);
    m_progress = 1.0;
    m_entering = false;
    dropLeaving();
    QPointer<QWidget> previous = m_panel;
    m_panel = panel;
    const bool seen = isVisible();
    if (previous) {
        QWidget* host = parentWidget();
        if (panel || !seen || !host) {
            // Later: the click that replaced it may still be running inside it.
            previous->hide();
            previous->deleteLater();
        } else {
            // It slides out over whatever takes its room, so it moves to the parent.
            m_leavingFrom = previous->geometry().translated(pos());
            previous->setParent(host);
            previous->setGeometry(m_leavingFrom);
            previous->show();
            previous->raise();
            m_leaving = previous;
        }
    }
    QWidget* moving = m_leaving;
    if (m_panel) {
        m_panel->setParent(this);
        m_panel->setGraphicsEffect(nullptr);
        m_panel->show();
        // Only an arrival into an empty, visible slot slides; a panel that replaces another just
        // appears.
        if (!previous && seen) {
            moving = m_panel;
            m_entering = true;
        }
    }
    updateGeometry();
    if (!moving) {
        place();
        return;
    }
    moving->setGraphicsEffect(new QGraphicsOpacityEffect(moving));
    // Opacity 0 and the start position are applied before the first frame, so the moving panel
    // never flashes at its final place.
    apply(0.0);
    m_running = AnimatedValue::run(this, motion(), 0.0, 1.0, [this](qreal progress) { apply(progress); }, [this] {
        m_running = nullptr;
        settle();
    });
}

void NodePanelSlot::finish() {
    if (!m_running)
        return;
    AnimatedValue::stop(m_running);
    settle();
}

void NodePanelSlot::apply(qreal progress) {
    m_progress = progress;
    // For a leaving panel the opacity falls as progress rises; at progress 0.25, a panel 120 high
    // has opacity 0.75 and has moved 30 px down.
    const qreal shown = std::clamp(m_leaving ? 1.0 - progress : progress, 0.0, 1.0);
    QWidget* moving = m_leaving ? m_leaving.data() : m_panel.data();
    if (moving)
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(moving->graphicsEffect()))
            effect->setOpacity(shown);
    if (m_leaving)
        m_leaving->move(m_leavingFrom.topLeft() + QPoint(0, int(std::lround(progress * m_leavingFrom.height()))));
    else
        place();
}

void NodePanelSlot::settle() {
    m_progress = 1.0;
    m_entering = false;
    dropLeaving();
    if (m_panel)
        m_panel->setGraphicsEffect(nullptr);
    place();
    emit settled();
}

void NodePanelSlot::dropLeaving() {
    if (!m_leaving)
        return;
    m_leaving->hide();
    m_leaving->deleteLater();
    m_leaving = nullptr;
}

void NodePanelSlot::place() {
    if (!m_panel)
        return;
    // While it comes in, the panel stands below its place by the part of the way still to go; the
    // slot shows only what has risen above the bottom edge.
    const int height = panelHeight(m_panel, width());
    // With height 200 and progress 0.4, the panel stands 120 px below its place.
    const int below = m_entering ? int(std::lround((1.0 - m_progress) * height)) : 0;
    m_panel->setGeometry(0, below, width(), height);
}

void NodePanelSlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void NodePanelSlot::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden slot cannot show motion, so the slide jumps to its final state.
    finish();
}

} // namespace cadrix
