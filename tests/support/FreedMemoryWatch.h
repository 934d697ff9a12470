#pragma once

// Makes any use of a freed object fail, in any build, also one without a sanitizer: while a watch
// lives, what the thread that made it allocates with operator new gets memory pages of its own,
// never handed out again, and an object deleted from such pages (whenever, on any thread) loses
// access to them. A late answer that reads or writes a destroyed object then ends the test at once
// with a segmentation fault, rather than passing, or crashing only now and then.
//
// Include it in one test file of an executable only: it replaces the global operator new and
// delete of that executable. Under AddressSanitizer, which catches such uses itself, the watch
// changes nothing.

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <thread>

namespace cadrix::test {

class FreedMemoryWatch {
public:
    FreedMemoryWatch() {
        Region& r = region();
        m_previous = r.owner.exchange(std::this_thread::get_id());
    }
    ~FreedMemoryWatch() { region().owner.store(m_previous); }
    FreedMemoryWatch(const FreedMemoryWatch&) = delete;
    FreedMemoryWatch& operator=(const FreedMemoryWatch&) = delete;

    // Called by operator new: memory of the watched pages, or null when the calling thread is not
    // watched (or the pages are used up).
    static void* allocate(std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
        (void)size;
        return nullptr;
#else
        Region& r = region();
        if (!r.base || r.owner.load() != std::this_thread::get_id())
            return nullptr;
        const std::size_t length = roundUp(size + header);
        const std::size_t offset = r.used.fetch_add(length);
        if (offset + length > capacity)
            return nullptr;
        char* block = r.base + offset;
        *reinterpret_cast<std::size_t*>(block) = length;
        return block + header;
#endif
    }

    // Called by operator delete: true when the memory was of the watched pages (and is now out of
    // reach); false for memory of malloc.
    static bool release(void* pointer) {
        Region& r = region();
        char* p = static_cast<char*>(pointer);
        if (!r.base || p < r.base || p >= r.base + capacity)
            return false;
        char* block = p - header;
        const std::size_t length = *reinterpret_cast<std::size_t*>(block);
        ::madvise(block, length, MADV_DONTNEED);
        ::mprotect(block, length, PROT_NONE);
        return true;
    }

private:
    static constexpr std::size_t header = 16; // the block's length, keeping the object 16-aligned
    static constexpr std::size_t capacity = std::size_t(16) << 30;

    struct Region {
        char* base = nullptr;
        std::atomic<std::size_t> used{0};
        std::atomic<std::thread::id> owner{};
        Region() {
            void* mapped = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            base = mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
        }
    };
    static Region& region() {
        static Region r;
        return r;
    }
    static std::size_t roundUp(std::size_t n) {
        static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        return (n + page - 1) / page * page;
    }

    std::thread::id m_previous;
};

} // namespace cadrix::test

// Under AddressSanitizer its own allocator stays in place: it pairs every allocation with its
// release and catches a use after free itself.
#if !defined(__SANITIZE_ADDRESS__)
void* operator new(std::size_t size) {
    if (void* p = cadrix::test::FreedMemoryWatch::allocate(size))
        return p;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* pointer) noexcept {
    if (pointer && !cadrix::test::FreedMemoryWatch::release(pointer))
        std::free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }
#endif
