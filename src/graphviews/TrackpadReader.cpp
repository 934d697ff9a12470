/*
 * Watches application-wide events for the pinches and wheel scrolls of the view's window and hands
 * them to two callbacks, without ever consuming an event. The filter is on qApp only while the
 * view is visible, and the view's own Show, Hide and ParentChange events switch it on or off
 * through follow(). A propagated event reaches the filter once for each widget it passes, so the
 * pointer and timestamp of the last event handled are kept to act on it only once.
 */
#include "graphviews/TrackpadReader.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>

namespace cadrix {

namespace {
// One wheel notch is 120 eighths of a degree; a notch scrolls 10 points.
constexpr double kPointsPerNotch = 10;
// For example, an angle delta of (0, -240) is two notches and scrolls (0, -20) points.
constexpr double kAnglePerNotch = 120;

// Any ancestor that is a QAbstractScrollArea counts, so a widget nested deep inside a list still
// counts as inside it.
bool insideScrollableList(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (qobject_cast<QAbstractScrollArea*>(w))
            return true;
    return false;
}
} // namespace

TrackpadReader::TrackpadReader(QWidget* view, Magnify onMagnify, Scroll onScroll)
    : QObject(view), m_view(view), m_onMagnify(std::move(onMagnify)), m_onScroll(std::move(onScroll)) {
    // The view enters and leaves windows through parent changes and showing; follow both.
    view->installEventFilter(this);
    follow();
}

TrackpadReader::~TrackpadReader() {
    // The filter is removed only if it was installed and the application still exists.
    if (m_installed && qApp)
        qApp->removeEventFilter(this);
}

QPointF TrackpadReader::scrollPoints(const QPoint& pixelDelta, const QPoint& angleDelta) {
    if (!pixelDelta.isNull())
        return QPointF(pixelDelta);
    return QPointF(angleDelta) / kAnglePerNotch * kPointsPerNotch;
}

void TrackpadReader::follow() {
    const bool inWindow = m_view && m_view->isVisible() && m_view->window();
    if (inWindow && !m_installed)
        qApp->installEventFilter(this);
    else if (!inWindow && m_installed)
        qApp->removeEventFilter(this);
    // Records whether the filter is now installed, so that follow() never installs it twice or
    // removes it when it is absent.
    m_installed = inWindow;
}

bool TrackpadReader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view) {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::ParentChange)
            follow();
        return false;
    }
    if (!m_view || (event->type() != QEvent::Wheel && event->type() != QEvent::NativeGesture))
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_view->window())
        return false;
    auto* input = static_cast<QInputEvent*>(event);
    // The timestamp is compared as well, so that a new event allocated at the address of a freed
    // one is not taken for it.
    if (event == m_lastEvent && input->timestamp() == m_lastTimestamp)
        return false;
    m_lastEvent = event;
    m_lastTimestamp = input->timestamp();

    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        // Only zoom gestures go to the callback; other native gestures pass through untouched.
        if (gesture->gestureType() == Qt::ZoomNativeGesture && m_onMagnify)
            m_onMagnify(gesture->value());
        return false;
    }
    if (insideScrollableList(widget) || !m_onScroll)
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPointF points = scrollPoints(wheel->pixelDelta(), wheel->angleDelta());
    m_onScroll(points.x(), points.y(), wheel->modifiers().testFlag(Qt::ControlModifier));
    return false;
}

} // namespace cadrix
