#include "platform/linux/xcb_handles.hpp"

#include <cstring>

#include "platform/linux/x_connect.hpp"

namespace tarvo::platform::x11 {

XcbDisplay connect_default_display() {
    int screen_number = 0;
    XcbConnection connection(connect_xcb(&screen_number));
    // xcb_connect never returns null; a failed connection is an object in the error state.
    if (xcb_connection_has_error(connection.get())) return {};
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem == 0) return {};
    return XcbDisplay{std::move(connection), it.data};
}

xcb_atom_t intern_atom(xcb_connection_t* connection, const char* name) {
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace tarvo::platform::x11
