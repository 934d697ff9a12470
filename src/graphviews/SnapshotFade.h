#pragma once

#include "ui/Animation.h"

#include <QPixmap>
#include <QWidget>

namespace cadrix {

class AnimatedValue;

// A still picture of a widget as it looks now, laid over it and faded out along an Animation on the
// application clock, so that a change made underneath appears as a cross-fade. It takes no input:
// the live widget below answers at once. It removes itself once it has faded out.
class SnapshotFade : public QWidget {
    Q_OBJECT
public:
    // Covers `target` with its present look; nothing happens while the target cannot be seen. A
    // fade still running over the target is taken into the new picture and ends.
    static SnapshotFade* over(QWidget* target, const Animation& animation);

    qreal opacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SnapshotFade(QWidget* target, const QPixmap& picture, const Animation& animation);

    QPixmap m_picture;
    AnimatedValue* m_opacity;
};

} // namespace cadrix
