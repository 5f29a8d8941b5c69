#pragma once

// libXau names the authority file in one static buffer that every xcb_connect fills, and
// XOpenDisplay connects through XCB: the process opens its X connections one at a time, so two
// threads connecting at once never read each other's half-written name.
//
// XOpenDisplay also holds Xlib's process-wide lock until the server has answered, and GDK grabs
// the server while it starts and then needs that lock: a connection opened beside GTK's start-up
// waits for a server that waits for GTK. GTK therefore starts under the same lock.

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <mutex>

namespace tarvo::platform::x11 {

// xcb_connect(nullptr, screen) under the process's connect lock.
xcb_connection_t* connect_xcb(int* screen);
// XOpenDisplay(name) under the same lock; null names the DISPLAY variable's display.
Display* open_display(const char* name = nullptr);
// The connect lock itself, for a toolkit that opens its own connection.
std::unique_lock<std::mutex> hold_connect_lock();

}  // namespace tarvo::platform::x11
