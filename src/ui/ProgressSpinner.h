#pragma once

#include "ui/Color.h"

#include <QTimer>
#include <QWidget>

namespace cadrix {

// The platform's spinning progress indicator: twelve fading spokes turning while the widget is
// visible, in the secondary label colour. Its natural size is 32 points; `scale` shrinks it
// ("a small spinner scaled to 0.65").
class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ProgressSpinner(qreal diameter = 32, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qreal m_diameter;
    int m_step = 0;
    QTimer m_timer;
};

} // namespace cadrix
