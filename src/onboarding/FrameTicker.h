#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace cadrix {

// The frame step of an animated view: a 1/60-second timer that runs only while its view is shown
// and stops when the view is hidden (or stop() is called).
class FrameTicker : public QObject {
    Q_OBJECT
public:
    explicit FrameTicker(QWidget* view);

    void stop();
    bool isRunning() const { return m_timer.isActive(); }

signals:
    void frame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_view;
    QTimer m_timer;
    bool m_stopped = false;
};

} // namespace cadrix
