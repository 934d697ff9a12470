#pragma once

#include "models/NotificationType.h"
#include "models/ReminderAction.h"
#include "models/ToastDisplayable.h"

#include <QList>
#include <functional>
#include <optional>

namespace cadrix {

// How the suggestion services show a batch of toast cards: the items, an optional type shown on
// every card, and the handlers of added, dismissed and reminder cards (each may be empty). The
// live presenter is the toast panel; tests record the batches.
struct ToastPresenter {
    using Handler = std::function<void(const ToastDisplayable&)>;
    using ReminderHandler = std::function<void(const ToastDisplayable&, ReminderAction)>;
    using Show = std::function<void(const QList<ToastDisplayable>& items, std::optional<NotificationType> typeOverride,
                                    Handler onAdd, Handler onDismiss, ReminderHandler onReminder)>;

    // Shows through ToastNotificationManager::shared().
    static Show live();
};

} // namespace cadrix
