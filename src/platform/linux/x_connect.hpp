#pragma once

// libXau names the authority file in one static buffer that every xcb_connect fills, and
// XOpenDisplay connects through XCB: the process opens its X connections one at a time, so two
// threads connecting at once never read each other's half-written name.

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace tarvo::platform::x11 {

// xcb_connect(nullptr, screen) under the process's connect lock.
xcb_connection_t* connect_xcb(int* screen);
// XOpenDisplay(nullptr) under the same lock.
Display* open_display();

}  // namespace tarvo::platform::x11
