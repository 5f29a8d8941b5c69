#pragma once

// Owners for XCB's C handles. The capture back end speaks XCB rather than Xlib because XCB hands
// each request's error back to its caller, where Xlib sends every error of the process to one
// global handler (shared with GTK and the other X threads) and ends the process when the
// server goes away.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace tarvo::platform::x11 {

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class Reply>
using XcbReply = std::unique_ptr<Reply, FreeReply>;

// The connection to $DISPLAY and its default screen; null connection when it cannot be reached.
struct XcbDisplay {
    XcbConnection connection;
    xcb_screen_t* screen = nullptr;  // owned by the connection's set-up data
};
XcbDisplay connect_default_display();

// XCB_ATOM_NONE when the server does not answer.
xcb_atom_t intern_atom(xcb_connection_t* connection, const char* name);

}  // namespace tarvo::platform::x11
