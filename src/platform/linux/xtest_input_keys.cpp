#include "platform/linux/xtest_input_keys.hpp"
#include "platform/linux/x11_handles.hpp"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <memory>

#include "platform/linux/xtest_input_translate.hpp"

namespace tarvo::platform::xtest {

namespace {

bool repeats(Display* display, KeyCode keycode) {
    XKeyboardState state{};
    XGetKeyboardControl(display, &state);
    return (state.auto_repeats[keycode / 8] >> (keycode % 8)) & 1;
}

void set_repeat(Display* display, KeyCode keycode, bool on) {
    XKeyboardControl control{};
    control.key = keycode;
    control.auto_repeat_mode = on ? AutoRepeatModeOn : AutoRepeatModeOff;
    XChangeKeyboardControl(display, KBKey | KBAutoRepeatMode, &control);
}

}  // namespace

void VirtualKeyboard::press(std::uint16_t vk) {
    const auto held = held_.find(vk);
    const KeyCode keycode = held != held_.end() ? held->second : keycode_for(vk);
    if (keycode == 0) return;
    if (held == held_.end()) {
        held_.emplace(vk, keycode);
        if (!repeat_suppressed_.contains(keycode) && repeats(display_, keycode)) {
            set_repeat(display_, keycode, false);
            repeat_suppressed_.insert(keycode);
        }
    }
    XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
}

void VirtualKeyboard::release(std::uint16_t vk) {
    KeyCode keycode = 0;
    if (const auto held = held_.find(vk); held != held_.end()) {
        keycode = held->second;
        held_.erase(held);
    } else {
        keycode = keycode_for(vk);
    }
    if (keycode == 0) return;
    XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    const bool still_held = std::any_of(held_.begin(), held_.end(),
                                        [keycode](const auto& entry) { return entry.second == keycode; });
    if (!still_held && repeat_suppressed_.erase(keycode)) set_repeat(display_, keycode, true);
}

KeyCode VirtualKeyboard::keycode_for(std::uint16_t vk) {
    const VirtualKeySyms syms = keysyms_for_virtual_key(vk);
    if (syms.keysym == 0) return 0;
    const KeyCode keycode = find_keycode(syms.keysym);
    return keycode != 0 || syms.fallback == 0 ? keycode : find_keycode(syms.fallback);
}

// Asks the server for the map each time: it changes while we run (our own typing, a layout switch),
// and this connection reads no events to follow it.
KeyCode VirtualKeyboard::find_keycode(KeySym keysym) {
    int min_keycode = 0, max_keycode = 0, per = 0;
    XDisplayKeycodes(display_, &min_keycode, &max_keycode);
    const int count = max_keycode - min_keycode + 1;
    x11::XPtr<KeySym> map(XGetKeyboardMapping(display_, static_cast<KeyCode>(min_keycode), count, &per));
    if (!map) return 0;
    // The unshifted level first, so that a key carrying the keysym only when shifted comes last.
    for (int level = 0; level < per; ++level) {
        for (int i = 0; i < count; ++i) {
            const auto keycode = static_cast<KeyCode>(min_keycode + i);
            if (map.get()[static_cast<std::ptrdiff_t>(i) * per + level] == keysym && !borrowed_(keycode)) {
                return keycode;
            }
        }
    }
    return 0;
}

}  // namespace tarvo::platform::xtest
