#pragma once

#include "models/NotificationType.h"
#include "models/ReminderAction.h"
#include "models/ToastDisplayable.h"

#include <QList>
#include <QObject>
#include <functional>
#include <optional>

namespace cadrix {

// Stand-in until the toast panel arrives: a batch handed to it is not shown yet.
class ToastNotificationManager : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const ToastDisplayable&)>;
    using ReminderHandler = std::function<void(const ToastDisplayable&, ReminderAction)>;

    static ToastNotificationManager& shared() {
        static ToastNotificationManager* manager = new ToastNotificationManager;
        return *manager;
    }

    void showToasts(const QList<ToastDisplayable>&, std::optional<NotificationType> /*typeOverride*/, Handler /*onAdd*/,
                    Handler /*onDismiss*/, ReminderHandler /*onReminder*/) {}
};

} // namespace cadrix
