#pragma once

// The one window that the screen grab must leave out (the annotation overlay), the X11
// counterpart of excluding a window from capture. 0 means none.

namespace tarvo::platform::x11 {

void set_capture_excluded_window(unsigned long window);
unsigned long capture_excluded_window();

}  // namespace tarvo::platform::x11
