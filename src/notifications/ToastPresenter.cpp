/*
 * Supplies the production Show function, which forwards each batch and its handlers unchanged to
 * ToastNotificationManager::shared(), looked up on every call.
 */
#include "notifications/ToastPresenter.h"

#include "notifications/ToastNotificationManager.h"

namespace cadrix {

ToastPresenter::Show ToastPresenter::live() {
    return [](const QList<ToastDisplayable>& items, std::optional<NotificationType> typeOverride, Handler onAdd,
              Handler onDismiss, ReminderHandler onReminder) {
        ToastNotificationManager::shared().showToasts(items, typeOverride, std::move(onAdd), std::move(onDismiss),
                                                      std::move(onReminder));
    };
}

} // namespace cadrix
