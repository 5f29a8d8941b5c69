#pragma once

// Virtual keys pressed and released with XTest on the keys of the current keyboard map.

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>

namespace tarvo::platform::xtest {

class VirtualKeyboard {
public:
    // `borrowed` tells the keys lent out for typing characters, which virtual keys must not use.
    VirtualKeyboard(Display* display, std::function<bool(KeyCode)> borrowed)
        : display_(display), borrowed_(std::move(borrowed)) {}

    void press(std::uint16_t vk);
    // A key that is not held is released all the same.
    void release(std::uint16_t vk);

private:
    KeyCode keycode_for(std::uint16_t vk);
    KeyCode find_keycode(KeySym keysym);

    Display* display_;
    std::function<bool(KeyCode)> borrowed_;
    // The key each held virtual key went down on: its release must reach the same key, whatever
    // happened to the keyboard map meanwhile.
    std::map<std::uint16_t, KeyCode> held_;
    // Keys whose automatic repeat is off while held. An injected key stays down without repeating
    // by itself; the technician's own repeats arrive as further presses.
    std::set<KeyCode> repeat_suppressed_;
};

}  // namespace tarvo::platform::xtest
