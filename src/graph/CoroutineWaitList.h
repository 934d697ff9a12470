#pragma once

#include <coroutine>
#include <memory>
#include <vector>

namespace cadrix {

// A place where coroutines of the main thread wait until someone wakes them. wakeAll() never
// resumes a waiter inside the call: every waiter resumes from the event loop, in the order in which
// they began to wait. A waiter whose coroutine is destroyed while it waits is skipped.
//
//     while (!state.done)
//         co_await state.waiters.wait();
class CoroutineWaitList {
    using Slot = std::shared_ptr<std::coroutine_handle<>>;

public:
    class Awaiter {
    public:
        explicit Awaiter(CoroutineWaitList& list) : m_list(list) {}
        Awaiter(Awaiter&& other) noexcept : m_list(other.m_list), m_slot(std::move(other.m_slot)) {}
        Awaiter& operator=(const Awaiter&) = delete;
        ~Awaiter() {
            if (m_slot)
                *m_slot = nullptr;
        }
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            m_slot = std::make_shared<std::coroutine_handle<>>(handle);
            m_list.m_waiting.push_back(m_slot);
        }
        void await_resume() noexcept {}

    private:
        CoroutineWaitList& m_list;
        Slot m_slot;
    };

    Awaiter wait() { return Awaiter(*this); }
    void wakeAll();
    bool hasWaiters() const { return !m_waiting.empty(); }

private:
    std::vector<Slot> m_waiting;
};

} // namespace cadrix
