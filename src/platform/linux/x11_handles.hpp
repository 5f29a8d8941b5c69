#pragma once

// Owning handles for Xlib objects used by the X11 back end.

#include <X11/Xlib.h>

#include <memory>

namespace tarvo::platform::x11 {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

}  // namespace tarvo::platform::x11
