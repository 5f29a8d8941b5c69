#include "platform/process_setup.hpp"

#include <X11/Xlib.h>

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

}  // namespace tarvo::platform
