#pragma once

// Types arbitrary characters with XTest. A character that the keyboard map has is typed on its own
// key. For the others a keycode that carries no symbols is borrowed and mapped to the character's
// keysym. The application looks a key up in the map when it handles the event, which may be long
// after the server delivered it, so a borrowed key keeps its character until it is needed for
// another one, keys are borrowed in turn (the one used longest ago first), and a key is mapped
// anew only once the focused application has answered a ping sent after that key's last press,
// or, for applications that take no pings, once that press is reuse_after old. Borrowed keycodes
// are given back once typing has been idle for a while.

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/linux/xtest_focus_ping.hpp"
#include "platform/linux/xtest_input_keymap.hpp"

namespace tarvo::platform::xtest {

class UnicodeTyper {
public:
    // Finds the spare keycodes of the current keyboard map; without any, only the characters the
    // map has can be typed.
    explicit UnicodeTyper(Display* display);
    UnicodeTyper(const UnicodeTyper&) = delete;
    UnicodeTyper& operator=(const UnicodeTyper&) = delete;

    // Presses and releases a key that produces `keysym`.
    void type(KeySym keysym, std::chrono::steady_clock::time_point now);

    // The keyboard's map or state may have changed (a new batch of input, a key pressed or
    // released): the keys of the map are read again before the next character.
    void keyboard_changed() { keymap_.reset(); }

    // Empties the borrowed keycodes again once nothing was typed for idle_before_restore.
    void restore_if_idle(std::chrono::steady_clock::time_point now);

    // Whether `keycode` is one of the keys lent out for typing (mapped now or not).
    bool lends(KeyCode keycode) const;

    static constexpr std::chrono::seconds idle_before_restore{3};
    // For applications that take no pings: a borrowed key is mapped anew only this long after
    // its last press.
    static constexpr std::chrono::milliseconds reuse_after{1000};
    // The longest wait for the focused application's answer before time alone decides.
    static constexpr std::chrono::milliseconds ping_limit{1000};

private:
    struct Slot {
        KeyCode keycode = 0;
        KeySym keysym = NoSymbol;
        std::uint64_t last_use = 0;
        std::chrono::steady_clock::time_point typed_at{};
    };

    Slot* slot_for(KeySym keysym);
    void map(Slot& slot, KeySym keysym);
    void tap(KeyCode keycode, bool shift, KeyCode shift_key);
    // Waits for the server to have handled everything sent so far.
    void sync();
    // Answered when every borrowed key pressed so far has been looked up by the focused
    // application; NoTarget when that cannot be learnt.
    FocusPing::Answer confirm_looked_up(std::chrono::milliseconds limit);

    Display* display_;
    int keysyms_per_keycode_ = 1;
    std::vector<Slot> slots_;
    std::optional<KeymapKeys> keymap_;
    FocusPing ping_;
    std::uint64_t uses_ = 0;
    std::uint64_t confirmed_use_ = 0;  // the presses up to this one were looked up
    std::uint64_t synced_use_ = 0;     // the presses up to this one have reached the server
    std::chrono::steady_clock::time_point ping_again_at_{};
    FocusPing::Answer last_answer_ = FocusPing::Answer::Answered;
    bool borrowed_ = false;
    std::chrono::steady_clock::time_point last_typed_{};
};

}  // namespace tarvo::platform::xtest
