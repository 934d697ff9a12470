#pragma once

namespace cadrix {

// Hands the memory freed by large pieces of work (a load's scratch data, an old list, a cache
// file's copy) back to the system. The allocator keeps freed memory for reuse, and the pieces freed
// between the pieces still in use would stay with the process for good. It walks the whole heap:
// call it on a worker, never on the main thread.
void releaseFreedMemory();

// The same, only when the resident size has grown by more than a quarter since memory was last
// handed back. Work that runs again and again (a rebuild, a reload) reuses what the last run freed:
// handing that back every time costs the walk and then, in the next run, the pages again.
void releaseFreedMemoryIfGrown();

} // namespace cadrix
