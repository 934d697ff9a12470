/*
 * Wakes every waiting coroutine by posting one queued resume per waiter to the application object.
 */
#include "graph/CoroutineWaitList.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace cadrix {

void CoroutineWaitList::wakeAll() {
    std::vector<Slot> waiting;
    // The list is emptied first. A coroutine that waits again after resuming joins a new round and
    // is not woken by this call.
    waiting.swap(m_waiting);
    for (Slot& slot : waiting) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [slot] {
                const std::coroutine_handle<> handle = std::exchange(*slot, nullptr);
                if (handle)
                    handle.resume();
            },
            Qt::QueuedConnection);
    }
}

} // namespace cadrix
