#pragma once

#include "ui/Animation.h"

#include <QPointer>
#include <QVariantAnimation>
#include <functional>
#include <optional>

namespace cadrix {

// Runs an Animation on a value: calls `apply` with values from `from` to `to` on every frame, and
// with `to` exactly at the end. Without an animation (std::nullopt, the change is instant) `apply`
// runs once at once. The running animation belongs to `owner` and stops when the owner is destroyed;
// stop it early with stop(). `finished` runs when a finite animation has ended (not when stopped).
class Animator {
public:
    using Apply = std::function<void(qreal value)>;

    static QPointer<QVariantAnimation> animate(QObject* owner, const std::optional<Animation>& animation, qreal from,
                                               qreal to, Apply apply, std::function<void()> finished = {});

    // Stops and discards an animation started by animate(); nothing happens for a null pointer.
    static void stop(QPointer<QVariantAnimation>& running);
};

} // namespace cadrix
