#pragma once

// Learns when the application that has the keyboard focus has worked through the input sent to
// it so far. A typed character is looked up in the keyboard map when the application handles its
// key event, which can be long after the server delivered it; the key lent for that character
// must keep its symbol until then. Applications that answer the window manager's _NET_WM_PING
// handle their events in order, so their answer to a ping sent after the keys says they are done
// with them.

#include <chrono>
#include <cstdint>

#include "platform/linux/xcb_handles.hpp"

namespace tarvo::platform::xtest {

class FocusPing {
public:
    FocusPing();

    enum class Answer { Answered, Late, NoTarget };
    // Sends a ping to the focused application and waits for its answer, at most `limit`. The
    // caller has synchronised the connection that sent the keys, so the ping follows them.
    // NoTarget: no window takes pings (or no display), so nothing can be learnt this way.
    Answer caught_up(std::chrono::milliseconds limit);

private:
    xcb_window_t ping_target();
    bool takes_pings(xcb_window_t window);
    void listen_to_root(bool on);
    bool wait_for_answer(xcb_window_t target, std::uint32_t stamp, std::chrono::milliseconds limit);

    x11::XcbDisplay display_;
    xcb_atom_t wm_protocols_ = XCB_ATOM_NONE;
    xcb_atom_t net_wm_ping_ = XCB_ATOM_NONE;
    std::uint32_t stamp_ = 0;
};

}  // namespace tarvo::platform::xtest
