#pragma once

#include "models/NotificationType.h"
#include "models/ReminderAction.h"
#include "models/ToastDisplayable.h"

#include <functional>

namespace cadrix {

// Everything one toast card is built from: the item, how it is shown, its place in the batch, and
// the callbacks through which it reports to the toast manager. A card only reports; the manager
// decides what happens to the item and when the card goes.
struct ToastCard {
    ToastCard(ToastDisplayable item, NotificationType notificationType)
        : item(std::move(item)), notificationType(notificationType) {}

    ToastDisplayable item;
    NotificationType notificationType;
    int index = 0;
    int total = 1;
    // Height of the panel holding the card, in points.
    qreal height = 96;
    // Seconds for the progress bar to fill.
    double duration = 5.0;

    std::function<void()> onView;
    // Kept for the host; the card never calls it.
    std::function<void()> onDismiss;
    // Present only for a recommendation of a batch with an add handler.
    std::function<void()> onAdd;
    // Present only for a reminder of a batch with a reminder handler.
    std::function<void(ReminderAction)> onReminder;
    std::function<void(bool hovering)> onHoverChanged;
    // Whether the card still takes actions. A card its host has already reported (swiped away,
    // closed, run out of time) stays on screen for its exit animation but takes no more input.
    // Empty means always.
    std::function<bool()> acceptsInput;

    bool isLive() const { return !acceptsInput || acceptsInput(); }

    // The card offers "Add to list": a recommendation card for a to-do, with an add callback.
    bool showsAddButton() const {
        return notificationType == NotificationType::recommendation && item.as<TodoItem>() && bool(onAdd);
    }
    // The card offers the snooze and complete buttons: a reminder card with a reminder callback.
    bool showsReminderButtons() const {
        return notificationType == NotificationType::reminder && bool(onReminder);
    }
};

} // namespace cadrix
