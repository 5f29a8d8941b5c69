#pragma once

#include <oneapi/tbb/task_arena.h>

#include <algorithm>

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

namespace tarvo {

// Loops of threads that come and go run here. Were the scheduler to end with the last such thread,
// that thread would wait at its exit for the workers to stop; on Windows it does so under the
// loader lock, which the workers need to stop and every new thread needs to start. Held for the
// process's life and never destroyed, for the same wait at exit.
inline oneapi::tbb::task_arena& lasting_tbb_arena() {
    static oneapi::tbb::task_arena* const arena = [] {
        auto* made = new oneapi::tbb::task_arena();
        made->initialize();
        return made;
    }();
    return *arena;
}

// The same, for loops that gain little past a few threads: with fewer workers, fewer are woken for
// each loop and fewer spin on after it before they sleep.
inline constexpr int small_tbb_concurrency = 4;
inline oneapi::tbb::task_arena& lasting_small_tbb_arena() {
    static oneapi::tbb::task_arena* const arena = [] {
        auto* made = new oneapi::tbb::task_arena(
            std::min(small_tbb_concurrency, oneapi::tbb::this_task_arena::max_concurrency()));
        made->initialize();
        return made;
    }();
    return *arena;
}

}  // namespace tarvo
