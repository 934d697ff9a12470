#include "platform/FreedMemory.h"

#include <cstdlib> // tells whether the C library is glibc
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace cadrix {

void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace cadrix
