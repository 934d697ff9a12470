/*
 * Keeps at most one detail tooltip open and closes it on the next left or right mouse press
 * anywhere in the application. toggle stores the content, emits changed and installs an
 * application-wide event filter on the next event-loop pass. eventFilter queues the close so the
 * press reaches its target first. If the button is still down, the filter stays installed until
 * that click's release, with the closed id kept in m_closedByPress. m_monitor records whether the
 * filter is installed, and placement is a separate geometry helper.
 */
#include "notifications/TooltipCoordinator.h"

#include "ui/Theme.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>

namespace cadrix {

TooltipCoordinator::TooltipCoordinator(QObject* parent)
    : QObject(parent), m_accentColor(Theme::shared().color(SystemColor::accent)) {}

TooltipCoordinator::~TooltipCoordinator() { removeMonitor(); }

void TooltipCoordinator::toggle(const QUuid& id, const QString& title, const QString& detail, const QColor& accentColor) {
    // A toggle on the open id, or on the id this click just closed, ends closed. Clearing
    // m_closedByPress makes the queued release handler do nothing, and close removes the filter.
    if (m_activeID == id || m_closedByPress == id) {
        m_closedByPress.reset();
        close();
        return;
    }
    m_activeID = id;
    m_title = title;
    m_detail = detail;
    m_accentColor = accentColor;
    emit changed();
    // The queued call may run after the coordinator is gone; the guarded pointer is then null and
    // nothing happens.
    QPointer<TooltipCoordinator> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->installMonitor();
        },
        Qt::QueuedConnection);
}

void TooltipCoordinator::close() {
    // changed is emitted only when a tooltip was open, so closing twice signals once.
    const bool wasOpen = m_activeID.has_value();
    m_activeID.reset();
    removeMonitor();
    if (wasOpen)
        emit changed();
}

void TooltipCoordinator::installMonitor() {
    // Starting from a removed filter keeps the filter and m_monitor paired. A newly opened tooltip
    // ends any watch left from a press-closed one.
    removeMonitor();
    m_closedByPress.reset();
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
        m_monitor = true;
    }
}

void TooltipCoordinator::removeMonitor() {
    // With no filter recorded this returns at once, so close and the destructor can call it
    // freely.
    if (!m_monitor)
        return;
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    m_monitor = false;
}

bool TooltipCoordinator::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    QPointer<TooltipCoordinator> self(this);
    // Only presses and double clicks count, and only while a tooltip is open.
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && m_activeID) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton) {
            // Close after the press has reached its target, not inside its delivery.
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (!self || !self->m_activeID)
                        return;
                    // The id is copied before close resets m_activeID.
                    const QUuid closed = *self->m_activeID;
                    self->close();
                    // While the button is held, watch on until this click's release has been delivered.
                    if (QGuiApplication::mouseButtons() == Qt::NoButton)
                        return;
                    // Example: a press on the open tooltip's own details button closes it here.
                    // The release then reaches that button, whose click calls toggle with this id;
                    // the id matches m_closedByPress, so the tooltip stays closed.
                    self->m_closedByPress = closed;
                    if (QCoreApplication* application = QCoreApplication::instance()) {
                        application->installEventFilter(self);
                        self->m_monitor = true;
                    }
                },
                Qt::QueuedConnection);
        }
    } else if (type == QEvent::MouseButtonRelease && m_closedByPress) {
        // The release is delivered before this queued clear runs, so a click it completes still
        // sees m_closedByPress.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && self->m_closedByPress) {
                    self->m_closedByPress.reset();
                    self->removeMonitor();
                }
            },
            Qt::QueuedConnection);
    }
    // The event is never consumed, so the closing press still reaches its target.
    return QObject::eventFilter(watched, event);
}

QPointF TooltipCoordinator::placement(const QRectF& card, qreal hostWidth, qreal bubbleHeight) {
    // Example: host 400 wide, card centred at x 390. The centred x of 240 is clamped to 400 − 300
    // − 8 = 92. The max that follows wins only when the host is narrower than the bubble plus both
    // insets.
    qreal x = std::min(card.center().x() - bubbleWidth / 2, hostWidth - bubbleWidth - edgeInset);
    x = std::max(x, edgeInset);
    const qreal above = card.top() - bubbleHeight - gap;
    // Example: card top 50 and bubble height 60 give above = 50 − 60 − 6 = −16, which is below the
    // inset, so the bubble goes 6 points under the card.
    qreal y = above >= edgeInset ? above : card.bottom() + gap;
    y = std::max(y, edgeInset);
    return {x, y};
}

} // namespace cadrix
