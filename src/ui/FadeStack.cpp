/*
 * Keeps a list of child screens and shows one at a time. A switch grabs the outgoing screen into
 * an image, which paintEvent draws at falling opacity while an opacity effect brings the incoming
 * screen up. finishTransition clears the image and the effect and deletes a discarded screen.
 * Whether the image is present is the transitioning flag, so ending a fade means clearing it.
 */
#include "ui/FadeStack.h"

#include "ui/AnimatedValue.h"
#include "ui/BandedPaint.h"
#include "ui/KeyboardFocus.h"

#include <QGraphicsOpacityEffect>
#include <QPaintEvent>
#include <QPainter>

namespace cadrix {

FadeStack::FadeStack(QWidget* parent) : QWidget(parent) {}

void FadeStack::addWidget(QWidget* screen) {
    if (!screen || m_screens.contains(screen))
        return;
    screen->setParent(this);
    // A screen made after the widgets below the stack would come after them in the Tab order.
    placeInTabOrder(this, tabOrderOf(screen));
    screen->setGeometry(rect());
    // Drops entries whose screens were deleted elsewhere, which QPointer has set to null.
    m_screens.removeAll(nullptr);
    m_screens << screen;
    if (!m_current) {
        m_current = screen;
        screen->show();
        emit currentChanged(screen);
    } else {
        screen->hide();
    }
}

void FadeStack::setCurrentWidget(QWidget* screen, const std::optional<Animation>& animation, Outgoing outgoing) {
    if (!screen)
        return;
    // Ending a running fade first means only one outgoing image and one effect exist at a time.
    if (isTransitioning())
        finishTransition();
    addWidget(screen);
    if (screen == m_current)
        return;

    QWidget* previous = m_current;
    m_current = screen;
    screen->setGeometry(rect());
    screen->raise();
    m_discard = outgoing == Outgoing::discard ? previous : nullptr;

    // There is no fade without a previous screen, a positive duration and a visible stack;
    // otherwise the switch happens at once.
    const bool animated = animation && animation->durationMs() > 0 && previous && isVisible();
    if (animated) {
        // The grab happens before the hide, while the previous screen still shows its last frame.
        m_outgoing = previous->grab().toImage();
        m_outgoingOpacity = 1.0;
    }
    if (previous)
        previous->hide();
    screen->show();
    emit currentChanged(screen);
    if (!animated) {
        finishTransition();
        // finishTransition emits only when an image was grabbed, so the instant path sends the
        // signal here itself.
        emit transitionFinished();
        return;
    }

    auto* effect = new QGraphicsOpacityEffect(screen);
    effect->setOpacity(0.0);
    screen->setGraphicsEffect(effect);
    m_fade = AnimatedValue::run(
        this, animation, 0.0, 1.0,
        [this, effect](qreal p) {
            effect->setOpacity(p);
            m_outgoingOpacity = 1.0 - p;
            update();
        },
        [this] { finishTransition(); });
}

void FadeStack::finishTransition() {
    AnimatedValue::stop(m_fade);
    const bool wasTransitioning = isTransitioning();
    m_outgoing = QImage();
    if (m_current)
        m_current->setGraphicsEffect(nullptr);
    if (m_discard)
        release(m_discard);
    m_discard = nullptr;
    update();
    if (wasTransitioning)
        emit transitionFinished();
}

int FadeStack::count() const {
    // Counts only live screens; deleted ones stay as null pointers until the next addWidget.
    return int(std::count_if(m_screens.cbegin(), m_screens.cend(), [](const auto& s) { return !s.isNull(); }));
}

void FadeStack::release(QWidget* screen) {
    m_screens.removeAll(screen);
    screen->hide();
    screen->deleteLater();
}

void FadeStack::resizeEvent(QResizeEvent*) {
    for (const auto& screen : std::as_const(m_screens))
        if (screen)
            screen->setGeometry(rect());
}

void FadeStack::paintEvent(QPaintEvent* event) {
    if (m_outgoing.isNull())
        return;
    QPainter p(this);
    p.setOpacity(m_outgoingOpacity);
    drawImageInBands(p, rect().topLeft(), m_outgoing, event->rect());
}

} // namespace cadrix
