#pragma once

// Types arbitrary characters with XTest. The keyboard map has no key for most characters, so each
// one borrows a keycode that carries no symbols, mapped to the character's keysym for as long as
// applications may still be looking the key up. Borrowed keycodes are given back once typing has
// been idle for a while.

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace tarvo::platform::xtest {

class UnicodeTyper {
public:
    // Finds the spare keycodes of the current keyboard map; without any, nothing can be typed.
    explicit UnicodeTyper(Display* display);
    UnicodeTyper(const UnicodeTyper&) = delete;
    UnicodeTyper& operator=(const UnicodeTyper&) = delete;

    // Presses and releases a key that produces `keysym`.
    void type(KeySym keysym, std::chrono::steady_clock::time_point now);

    // Empties the borrowed keycodes again once nothing was typed for idle_before_restore.
    void restore_if_idle(std::chrono::steady_clock::time_point now);

    // Whether `keycode` is one of the keys lent out for typing (mapped now or not).
    bool lends(KeyCode keycode) const;

    static constexpr std::chrono::seconds idle_before_restore{3};
    // A key lent for one character is lent for another only this long after it was typed, so
    // that an application still working through earlier keys looks them up unchanged.
    static constexpr std::chrono::milliseconds reuse_after{200};

private:
    struct Slot {
        KeyCode keycode = 0;
        KeySym keysym = NoSymbol;
        std::uint64_t last_use = 0;
        std::chrono::steady_clock::time_point typed_at{};
    };

    Slot* slot_for(KeySym keysym);
    void map(Slot& slot, KeySym keysym);

    Display* display_;
    int keysyms_per_keycode_ = 1;
    std::vector<Slot> slots_;
    std::uint64_t uses_ = 0;
    bool borrowed_ = false;
    std::chrono::steady_clock::time_point last_typed_{};
};

}  // namespace tarvo::platform::xtest
