#pragma once

// Owning handles for Xlib objects used by the X11 back end.

#include <X11/Xlib.h>

#include <memory>

namespace tarvo::platform::x11 {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// What Xlib hands out for the caller to XFree (keyboard maps, property data...).
struct XFreeDeleter {
    void operator()(void* data) const { XFree(data); }
};
template <class T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

}  // namespace tarvo::platform::x11
