#pragma once

// The X11 screen capturer. MIT-SHM when the server offers it, a plain GetImage otherwise.
//
// X11 through XCB (RandR monitors, MIT-SHM grabs with a plain GetImage fall-back, XFixes cursor).
// While the window named by x11::set_capture_excluded_window is mapped, grabs are rebuilt from the
// other windows' own pixmaps (Composite), so that window never appears in them. While DAMAGE reports
// nothing new in the rectangle and the cursor stays as it was, a grab returns the previous picture
// without reading the screen again.

#include <memory>

#include "platform/capture.hpp"

namespace tarvo::platform::x11 {

enum class GrabTransport { SharedMemoryIfAvailable, PlainGetImage };

std::unique_ptr<ScreenCapturer> create_x11_capturer(const DesktopRect& rect, GrabTransport transport);

}  // namespace tarvo::platform::x11
