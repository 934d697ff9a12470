#pragma once

#include <QPointer>
#include "ui/AnimatedValue.h"
#include <QWidget>

namespace cadrix {

// A placeholder block of the loading state: a rounded rectangle in the separator colour that pulses
// slowly between a faint and a stronger fill while it is on screen.
class SkeletonBox : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal restingOpacity = 0.08;
    static constexpr qreal pulsedOpacity = 0.22;

    explicit SkeletonBox(qreal cornerRadius, QWidget* parent = nullptr);

    // The whole block's opacity (1 by default).
    void setBlockOpacity(qreal opacity);
    bool isPulsing() const { return !m_pulse.isNull(); }
    // The fill's opacity now, between the resting and the pulsed value.
    qreal fillOpacity() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_cornerRadius;
    qreal m_blockOpacity = 1.0;
    qreal m_level = 0.0; // 0 resting, 1 pulsed
    QPointer<AnimatedValue> m_pulse;
};

} // namespace cadrix
