#include "platform/FreedMemory.h"

#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <cstdlib> // tells whether the C library is glibc
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace cadrix {

namespace {

// The resident size in bytes; 0 when it cannot be read.
qint64 residentBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    long long pages = 0, resident = 0;
    const bool read = std::fscanf(statm, "%lld %lld", &pages, &resident) == 2;
    std::fclose(statm);
    return read ? qint64(resident) * qint64(sysconf(_SC_PAGESIZE)) : 0;
}

// The resident size right after memory was last handed back.
std::atomic<qint64> residentAfterRelease{0};

} // namespace

void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    residentAfterRelease = residentBytes();
}

void releaseFreedMemoryIfGrown() {
    const qint64 base = residentAfterRelease;
    const qint64 now = residentBytes();
    if (base > 0 && now > 0 && now * 4 <= base * 5)
        return;
    releaseFreedMemory();
}

} // namespace cadrix
