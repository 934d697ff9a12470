/*
 * Animates a widget in or out through a temporary graphics effect that draws it at a given opacity
 * and scale about a corner. setShown starts an AnimatedValue from the current progress towards 0
 * or 1, and each step calls apply. settle removes the effect and sets the real visibility. An
 * event filter ends a running transition when the widget is hidden.
 */
#include "ui/FadeTransition.h"

#include "ui/AnimatedValue.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QWidget>

namespace cadrix {

namespace {

// Draws a widget at an opacity, scaled about one of its corners.
class ScaleFadeEffect : public QGraphicsEffect {
public:
    ScaleFadeEffect(Qt::Corner anchor, QObject* parent) : QGraphicsEffect(parent), m_anchor(anchor) {}

    void set(qreal opacity, qreal scale) {
        m_opacity = qBound(0.0, opacity, 1.0);
        m_scale = scale;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        if (m_opacity <= 0.0)
            return;
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
        const QPointF anchor(m_anchor == Qt::TopRightCorner || m_anchor == Qt::BottomRightCorner ? bounds.right() : bounds.left(),
                             m_anchor == Qt::BottomLeftCorner || m_anchor == Qt::BottomRightCorner ? bounds.bottom() : bounds.top());
        painter->save();
        painter->setOpacity(painter->opacity() * m_opacity);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Translating to the anchor, scaling and translating back scales about that corner; at
        // scale 0.9 from the top left, the left and top edges stay fixed.
        painter->translate(anchor);
        painter->scale(m_scale, m_scale);
        painter->translate(-anchor);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    Qt::Corner m_anchor;
    qreal m_opacity = 1.0;
    qreal m_scale = 1.0;
};

} // namespace

FadeTransition::FadeTransition(QWidget* target, Animation animation, qreal scaleFrom, Qt::Corner anchor)
    : QObject(target), m_target(target), m_animation(std::move(animation)), m_scaleFrom(scaleFrom), m_anchor(anchor),
      m_shown(!target->isHidden()), m_progress(m_shown ? 1.0 : 0.0) {
    target->installEventFilter(this);
}

void FadeTransition::setShown(bool shown) {
    if (shown == m_shown)
        return;
    m_shown = shown;
    const QWidget* parent = m_target->parentWidget();
    // Showing counts as seen when the parent and the window are visible; hiding counts only when
    // the widget itself is visible now.
    const bool seen = shown ? (!parent || parent->isVisible()) && m_target->window()->isVisible() : m_target->isVisible();
    AnimatedValue::stop(m_running);
    if (!seen) {
        m_progress = shown ? 1.0 : 0.0;
        settle();
        return;
    }
    if (!m_effect) {
        m_effect = new ScaleFadeEffect(m_anchor, m_target);
        m_target->setGraphicsEffect(m_effect);
    }
    // Applying before show makes the first frame use the current progress, for example fully
    // transparent when showing from rest.
    apply(m_progress);
    // The widget must be visible during a fade-out too; settle hides it at the end.
    m_target->show();
    m_running = AnimatedValue::run(
        this, m_animation, m_progress, shown ? 1.0 : 0.0, [this](qreal progress) { apply(progress); },
        [this] {
            m_running = nullptr;
            settle();
            emit finished();
        });
}

void FadeTransition::finish() {
    if (!m_running)
        return;
    AnimatedValue::stop(m_running);
    m_progress = m_shown ? 1.0 : 0.0;
    settle();
    emit finished();
}

void FadeTransition::apply(qreal progress) {
    m_progress = progress;
    // Scale runs linearly with progress: scaleFrom 0.8 at progress 0.5 gives 0.8 + 0.2 * 0.5 =
    // 0.9.
    if (m_effect)
        static_cast<ScaleFadeEffect*>(m_effect.data())->set(progress, m_scaleFrom + (1.0 - m_scaleFrom) * progress);
}

void FadeTransition::settle() {
    // setGraphicsEffect deletes the effect.
    m_target->setGraphicsEffect(nullptr);
    m_target->setVisible(m_shown);
}

bool FadeTransition::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target && event->type() == QEvent::Hide && m_running)
        finish();
    return QObject::eventFilter(watched, event);
}

} // namespace cadrix
