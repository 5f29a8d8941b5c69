#include "platform/process_setup.hpp"

#include <X11/Xlib.h>

namespace tarvo::platform {

void prepare_process() {
    // Xlib's locks are only safe when made before any connection and any other thread.
    XInitThreads();
}

}  // namespace tarvo::platform
