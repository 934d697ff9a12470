#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace cadrix {

// The indeterminate progress indicator: a short arc that turns while it is on screen, in the
// secondary label colour. Its size is the regular control size times its scale.
class ProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ProgressIndicator(qreal scale = 1.0, QWidget* parent = nullptr);

    bool isAnimating() const { return !m_spin.isNull(); }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_scale;
    qreal m_angle = 0.0;
    QPointer<QVariantAnimation> m_spin;
};

} // namespace cadrix
