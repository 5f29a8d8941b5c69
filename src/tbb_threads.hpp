#pragma once

// TBB's scheduler lives in a library built without ThreadSanitizer, so the sanitizer never sees a
// loop body being handed to a worker: every parallel loop reads as racing with the thread that
// started it, and checking those reports takes each pass seconds. A thread-sanitizer build runs
// the loops on the calling thread instead; the program's own threads are checked as they are.
#if defined(__SANITIZE_THREAD__)
#include <oneapi/tbb/global_control.h>

namespace tarvo {
inline const oneapi::tbb::global_control tbb_loops_on_calling_thread(
    oneapi::tbb::global_control::max_allowed_parallelism, 1);
}  // namespace tarvo
#endif
