#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>

namespace cadrix {

// Waits for the next emission of `signal` of `sender`, for at most `timeout` (negative: no limit).
// Gives the emission's arguments made into a `Value` (`Value{}` when it cannot be made of them), or
// none when the time ran out or the sender went first.
// The waiting coroutine is resumed from the event loop, never inside the emission. What it waited
// on holds no pointer into the coroutine: an emission that comes after the time ran out, a second
// emission before the first was taken, or the coroutine's end before either, touch nothing of it.
template <typename Value, typename Sender, typename Signal>
QCoro::Task<std::optional<Value>> nextEmission(Sender* sender, Signal signal,
                                               std::chrono::milliseconds timeout = std::chrono::milliseconds(-1)) {
    struct State {
        QPromise<std::optional<Value>> promise;
        QMetaObject::Connection emitted;
        QMetaObject::Connection gone;
        bool ended = false;

        void end(std::optional<Value> value) {
            if (std::exchange(ended, true))
                return;
            QObject::disconnect(emitted);
            QObject::disconnect(gone);
            promise.addResult(std::move(value));
            promise.finish();
        }
    };
    auto state = std::make_shared<State>();
    state->promise.start();
    QFuture<std::optional<Value>> future = state->promise.future();
    state->emitted = QObject::connect(sender, signal, sender, [state](const auto&... args) {
        if constexpr (std::is_constructible_v<Value, decltype(args)...>)
            state->end(Value(args...));
        else
            state->end(Value{});
    });
    state->gone = QObject::connect(sender, &QObject::destroyed, [state] { state->end(std::nullopt); });
    if (timeout.count() >= 0)
        QTimer::singleShot(timeout, sender, [weak = std::weak_ptr<State>(state)] {
            if (const auto held = weak.lock())
                held->end(std::nullopt);
        });
    co_return co_await future;
}

} // namespace cadrix
