#include "platform/process_setup.hpp"

#include <X11/Xlib.h>
#include <malloc.h>

#include <cstdio>

namespace tarvo::platform {

void prepare_process() {
    // Xlib's locks are only safe when made before any connection and any other thread.
    XInitThreads();
}

void report_startup_failure(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
}

void return_large_blocks_when_freed() {
    // A fixed threshold: glibc would otherwise raise it after the first large free, and blocks of
    // up to 32 MiB would then stay in the arenas of the threads that freed them.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

}  // namespace tarvo::platform
