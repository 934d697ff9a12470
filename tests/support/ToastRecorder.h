/*
 * Stands in for the presenter's show callback. Each call is stored as a Batch holding the items,
 * the type override and the three handlers, so a test can read the titles and invoke the handlers
 * later.
 */
#pragma once

#include "notifications/ToastPresenter.h"

#include <QList>
#include <QStringList>

namespace cadrix::test {

// Records the toast batches a service shows, with their handlers, for the test to act on.
struct ToastRecorder {
    struct Batch {
        QList<ToastDisplayable> items;
        std::optional<NotificationType> typeOverride;
        ToastPresenter::Handler onAdd;
        ToastPresenter::Handler onDismiss;
        ToastPresenter::ReminderHandler onReminder;

        // The titles are listed in the same order as the items of the batch.
        QStringList titles() const {
            QStringList out;
            for (const ToastDisplayable& item : items)
                out << item.title();
            return out;
        }
    };
    QList<Batch> batches;

    // The returned callback captures `this`, so the recorder must outlive every call made through
    // it.
    ToastPresenter::Show show() {
        return [this](const QList<ToastDisplayable>& items, std::optional<NotificationType> type, ToastPresenter::Handler add,
                      ToastPresenter::Handler dismiss, ToastPresenter::ReminderHandler reminder) {
            batches.append({items, type, std::move(add), std::move(dismiss), std::move(reminder)});
        };
    }
};

} // namespace cadrix::test
