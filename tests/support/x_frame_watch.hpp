#pragma once

// The frames a window draws, as the X server reports damage to it (its children included): a
// test that acts on a window waits for the frames drawn after its action rather than sleeping.

#include <xcb/damage.h>

#include <chrono>
#include <string>

#include "platform/linux/xcb_handles.hpp"

namespace tarvo::test {

class FrameWatch {
public:
    FrameWatch(const std::string& display, unsigned long window);
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    bool ok() const { return damage_ != 0; }
    // Forgets the frames seen so far: what is counted next was drawn after this call.
    void restart();
    // Waits (bounded) until `count` frames have been drawn since the last restart.
    bool wait_for_frames(int count, std::chrono::milliseconds timeout);
    int frames();

private:
    platform::x11::XcbConnection connection_;
    std::uint8_t damage_event_ = 0;
    xcb_damage_damage_t damage_ = 0;  // freed by the server with the connection
    int frames_ = 0;
};

}  // namespace tarvo::test
