#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace cadrix {

// Hears every pinch and scroll of the window its view is in, wherever the pointer is, and tells
// the view: pinches as a magnification change (QNativeGestureEvent zoom, where the platform
// delivers one), scrolls in points (precise trackpad deltas as they are, wheel notches as 10 points)
// with whether Control was held. Scrolls over a scrollable list scroll that list instead. Events are
// passed on unchanged. Listens only while the view is in a window.
class TrackpadReader : public QObject {
    Q_OBJECT
public:
    using Magnify = std::function<void(double magnification)>;
    using Scroll = std::function<void(double dx, double dy, bool zoomModifier)>;

    TrackpadReader(QWidget* view, Magnify onMagnify, Scroll onScroll);
    ~TrackpadReader() override;

    // The points a wheel event scrolls by: its pixel delta when it has one, else 10 points a notch.
    static QPointF scrollPoints(const QPoint& pixelDelta, const QPoint& angleDelta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QPointer<QWidget> m_view;
    Magnify m_onMagnify;
    Scroll m_onScroll;
    bool m_installed = false;
    // A propagated event reaches the filter once per widget it passes; it is handled once.
    const QEvent* m_lastEvent = nullptr;
    quint64 m_lastTimestamp = 0;
};

} // namespace cadrix
