/*
 * Cross-fades a change made to a widget. over() grabs the target's present look into a pixmap, and
 * the private constructor lays that picture over the target as a child, animating its opacity from
 * 1 to 0. It repaints at each value and deletes itself when finished.
 */
#include "graphviews/SnapshotFade.h"

#include "ui/AnimatedValue.h"

#include <QPainter>

namespace cadrix {

SnapshotFade* SnapshotFade::over(QWidget* target, const Animation& animation) {
    if (!target || !target->isVisible() || target->size().isEmpty())
        return nullptr;
    const QList<SnapshotFade*> running = target->findChildren<SnapshotFade*>(QString(), Qt::FindDirectChildrenOnly);
    // The grab comes before the running fades are deleted, so their half-faded pictures become
    // part of the new one.
    const QPixmap picture = target->grab();
    qDeleteAll(running);
    return new SnapshotFade(target, picture, animation);
}

SnapshotFade::SnapshotFade(QWidget* target, const QPixmap& picture, const Animation& animation)
    : QWidget(target), m_picture(picture), m_opacity(new AnimatedValue(animation, 1.0, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(target->rect());
    connect(m_opacity, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_opacity, &AnimatedValue::finished, this, &QObject::deleteLater);
    raise();
    show();
    m_opacity->animateTo(0.0);
}

qreal SnapshotFade::opacity() const { return m_opacity->value(); }

void SnapshotFade::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(m_opacity->value());
    p.drawPixmap(QPointF(0, 0), m_picture);
}

} // namespace cadrix
