#pragma once

#include "platform/FreedMemory.h"

#include <QtConcurrent>
#include <utility>

namespace cadrix {

// Frees a large value (hashes and sets over a week of pages, say) on a worker rather than on the
// main thread, where taking apart tens of thousands of entries is a freeze of its own. The caller
// gives up its reference; the value is freed there if that was the last one. With `handBack`, what
// the allocator keeps of it (and of the workers' scratch before it) goes back to the system too.
enum class FreedMemoryHandBack { no, yes };

template <typename T>
void releaseOnWorker(T&& value, FreedMemoryHandBack handBack = FreedMemoryHandBack::no) {
    (void)QtConcurrent::run([dropped = std::forward<T>(value), handBack]() mutable {
        dropped = {};
        if (handBack == FreedMemoryHandBack::yes)
            releaseFreedMemory();
    });
}

} // namespace cadrix
