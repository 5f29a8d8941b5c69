#include "support/x_frame_watch.hpp"

#include <cstdlib>

#include "platform/linux/x_connect.hpp"
#include "support/wait.hpp"

namespace tarvo::test {

FrameWatch::FrameWatch(const std::string& display, unsigned long window) {
    {
        auto lock = platform::x11::hold_connect_lock();
        connection_.reset(xcb_connect(display.c_str(), nullptr));
    }
    if (xcb_connection_has_error(connection_.get())) return;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_.get(), &xcb_damage_id);
    if (!extension || !extension->present) return;
    platform::x11::XcbReply<xcb_damage_query_version_reply_t> version(xcb_damage_query_version_reply(
        connection_.get(), xcb_damage_query_version(connection_.get(), 1, 1), nullptr));
    if (!version) return;
    damage_event_ = extension->first_event + XCB_DAMAGE_NOTIFY;
    const xcb_damage_damage_t damage = xcb_generate_id(connection_.get());
    // One notification until the damage is subtracted: each one read is a new drawing.
    xcb_void_cookie_t created = xcb_damage_create_checked(
        connection_.get(), damage, static_cast<xcb_drawable_t>(window), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    if (platform::x11::XcbReply<xcb_generic_error_t> error{xcb_request_check(connection_.get(), created)})
        return;
    damage_ = damage;
}

int FrameWatch::frames() {
    if (!ok()) return frames_;
    while (platform::x11::XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection_.get())}) {
        if ((event->response_type & 0x7f) != damage_event_) continue;
        ++frames_;
        xcb_damage_subtract(connection_.get(), damage_, XCB_NONE, XCB_NONE);
    }
    xcb_flush(connection_.get());
    return frames_;
}

void FrameWatch::restart() {
    if (ok()) {
        // A round trip first: damage the server reported before now has then arrived.
        std::free(
            xcb_get_input_focus_reply(connection_.get(), xcb_get_input_focus(connection_.get()), nullptr));
    }
    frames();
    frames_ = 0;
}

bool FrameWatch::wait_for_frames(int count, std::chrono::milliseconds timeout) {
    return ok() && wait_until([&] { return frames() >= count; }, timeout, std::chrono::milliseconds(5));
}

}  // namespace tarvo::test
