#pragma once

#include <QtConcurrent>
#include <utility>

namespace cadrix {

// Frees a large value (hashes and sets over a week of pages, say) on a worker rather than on the
// main thread, where taking apart tens of thousands of entries is a freeze of its own. The caller
// gives up its reference; the value is freed there if that was the last one.
template <typename T>
void releaseOnWorker(T&& value) {
    (void)QtConcurrent::run([dropped = std::forward<T>(value)]() mutable { dropped = {}; });
}

} // namespace cadrix
