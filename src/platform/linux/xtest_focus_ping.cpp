#include "platform/linux/xtest_focus_ping.hpp"

#include <poll.h>

#include <algorithm>
#include <cstring>

namespace tarvo::platform::xtest {

namespace {

// Window trees are shallow: a reparenting window manager puts a frame or two above the client.
constexpr int kMaxClimb = 8;

}  // namespace

FocusPing::FocusPing() : display_(x11::connect_default_display()) {
    xcb_connection_t* c = display_.connection.get();
    if (!c) return;
    wm_protocols_ = x11::intern_atom(c, "WM_PROTOCOLS");
    net_wm_ping_ = x11::intern_atom(c, "_NET_WM_PING");
}

void FocusPing::listen_to_root(bool on) {
    xcb_connection_t* c = display_.connection.get();
    const std::uint32_t mask = on ? XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c, display_.screen->root, XCB_CW_EVENT_MASK, &mask);
}

bool FocusPing::takes_pings(xcb_window_t window) {
    xcb_connection_t* c = display_.connection.get();
    x11::XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, wm_protocols_, XCB_ATOM_ATOM, 0, 32), nullptr));
    if (!reply || reply->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, net_wm_ping_) != atoms + count;
}

// The focused window, or the one under the pointer when focus follows it, and then its ancestors
// up to the first that takes pings.
xcb_window_t FocusPing::ping_target() {
    xcb_connection_t* c = display_.connection.get();
    const xcb_window_t root = display_.screen->root;
    x11::XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus) return XCB_WINDOW_NONE;
    xcb_window_t window = focus->focus;
    if (window == XCB_INPUT_FOCUS_POINTER_ROOT || window == XCB_WINDOW_NONE || window == root) {
        x11::XcbReply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
        if (!pointer || pointer->child == XCB_WINDOW_NONE) return XCB_WINDOW_NONE;
        window = pointer->child;
    }
    for (int climb = 0; climb < kMaxClimb && window != XCB_WINDOW_NONE && window != root; ++climb) {
        if (takes_pings(window)) return window;
        x11::XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree) return XCB_WINDOW_NONE;
        if (tree->parent == root) {
            // A window manager's frame: the client is one of its children.
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            const int count = xcb_query_tree_children_length(tree.get());
            for (int i = 0; i < count; ++i) {
                if (takes_pings(children[i])) return children[i];
            }
            return XCB_WINDOW_NONE;
        }
        window = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

FocusPing::Answer FocusPing::caught_up(std::chrono::milliseconds limit) {
    xcb_connection_t* c = display_.connection.get();
    if (!c || xcb_connection_has_error(c)) return Answer::NoTarget;
    const xcb_window_t target = ping_target();
    if (target == XCB_WINDOW_NONE) return Answer::NoTarget;
    // Answers go to the root window's substructure listeners; listening only while waiting keeps
    // the rest of the desktop's changes from piling up on this connection.
    listen_to_root(true);
    const std::uint32_t stamp = ++stamp_ == 0 ? ++stamp_ : stamp_;
    xcb_client_message_event_t ping;
    std::memset(&ping, 0, sizeof ping);
    ping.response_type = XCB_CLIENT_MESSAGE;
    ping.format = 32;
    ping.window = target;
    ping.type = wm_protocols_;
    ping.data.data32[0] = net_wm_ping_;
    ping.data.data32[1] = stamp;
    ping.data.data32[2] = target;
    xcb_send_event(c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
    xcb_flush(c);
    const bool answered = wait_for_answer(target, stamp, limit);
    listen_to_root(false);
    xcb_flush(c);
    return answered ? Answer::Answered : Answer::Late;
}

bool FocusPing::wait_for_answer(xcb_window_t target, std::uint32_t stamp, std::chrono::milliseconds limit) {
    xcb_connection_t* c = display_.connection.get();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Everything else that arrives (other windows' changes, errors of a window that vanished)
        // is of no interest.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const x11::XcbReply<xcb_generic_event_t> owned(event);
            if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) continue;
            const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (answer->type == wm_protocols_ && answer->format == 32 &&
                answer->data.data32[0] == net_wm_ping_ && answer->data.data32[1] == stamp &&
                answer->data.data32[2] == target) {
                return true;
            }
        }
        if (xcb_connection_has_error(c)) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    }
}

}  // namespace tarvo::platform::xtest
