#pragma once

#include "ui/Animation.h"

#include <QImage>
#include <QPointer>
#include "ui/AnimatedValue.h"
#include <QWidget>
#include <optional>

class QGraphicsOpacityEffect;

namespace cadrix {

// A stack of whole screens, one shown at a time, every screen filling the stack. Switching screens
// fades the old one out and the new one in (opacity) along an Animation, or at once without one.
// The outgoing screen fades as a still image; the incoming one stays live while it fades in, through
// an opacity effect (effects nested inside it work, but slow the fade).
class FadeStack : public QWidget {
    Q_OBJECT
public:
    // What happens to the outgoing screen once it has faded out.
    enum class Outgoing { keep, discard };

    explicit FadeStack(QWidget* parent = nullptr);

    // Adds a screen (the stack takes ownership); the first screen added becomes the current one.
    void addWidget(QWidget* screen);
    QWidget* currentWidget() const { return m_current; }
    int count() const;

    // Shows `screen` (added first when it is not in the stack yet). A switch during a running fade
    // finishes that fade at once first. With Outgoing::discard the previous screen is removed and
    // deleted when it has faded out.
    void setCurrentWidget(QWidget* screen, const std::optional<Animation>& animation = std::nullopt,
                          Outgoing outgoing = Outgoing::keep);

    bool isTransitioning() const { return !m_outgoing.isNull(); }

signals:
    void currentChanged(QWidget* screen);
    // The switch is complete: the fade has ended (at once for an instant switch).
    void transitionFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void finishTransition();
    void release(QWidget* screen);

    QList<QPointer<QWidget>> m_screens;
    QPointer<QWidget> m_current;
    QPointer<AnimatedValue> m_fade;
    QImage m_outgoing;
    qreal m_outgoingOpacity = 0.0;
    QPointer<QWidget> m_discard;
};

} // namespace cadrix
