#pragma once

#include "notifications/ToastPanel.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <utility>

namespace cadrix::test {

// A toast panel that records what the toast manager asks of it instead of drawing. Its animations end
// when the test calls finishAnimation().
struct RecordingToastPanel final : ToastPanel {
    QList<ToastCard> cards;
    QStringList calls;
    std::function<void()> pendingCompletion;

    void installCard(const ToastCard& card) override {
        cards.append(card);
        calls << QStringLiteral("install %1").arg(card.item.title());
    }
    void place() override { calls << QStringLiteral("place"); }
    void fadeIn(double seconds) override { calls << QStringLiteral("fadeIn %1").arg(seconds); }
    void fadeOut(double seconds, std::function<void()> completion) override {
        calls << QStringLiteral("fadeOut %1").arg(seconds);
        pendingCompletion = std::move(completion);
    }
    void swipeOut(double direction, double seconds, std::function<void()> completion) override {
        calls << QStringLiteral("swipeOut %1 %2").arg(direction).arg(seconds);
        pendingCompletion = std::move(completion);
    }
    void orderOut() override { calls << QStringLiteral("orderOut"); }
    void playSound() override { calls << QStringLiteral("sound"); }

    void finishAnimation() {
        if (auto completion = std::exchange(pendingCompletion, {}))
            completion();
    }
    // The card on the panel.
    const ToastCard& card() const { return cards.last(); }
};

} // namespace cadrix::test
