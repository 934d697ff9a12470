#pragma once

#include "models/TodoItem.h"

#include <QObject>

namespace cadrix {

// Stand-in until the reminders arrive: the start-up's one call, which has nothing to load yet, and
// the graph build's reminder for an added to-do, which is not kept yet.
class ReminderService : public QObject {
    Q_OBJECT
public:
    static ReminderService& shared() {
        static ReminderService* service = new ReminderService;
        return *service;
    }
    // Loads the pending reminders and watches activation and wake; at most once per process.
    void startReminders() { m_started = true; }
    bool isStarted() const { return m_started; }
    // Reminds of the to-do one hour from now.
    void scheduleReminder(const TodoItem&) {}

private:
    bool m_started = false;
};

} // namespace cadrix
