#include "platform/linux/xtest_input_typing.hpp"
#include "platform/linux/x11_handles.hpp"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace tarvo::platform::xtest {

namespace {}  // namespace

UnicodeTyper::UnicodeTyper(Display* display) : display_(display) {
    int min_keycode = 0;
    int max_keycode = 0;
    XDisplayKeycodes(display_, &min_keycode, &max_keycode);
    const int count = max_keycode - min_keycode + 1;
    x11::XPtr<KeySym> map(
        XGetKeyboardMapping(display_, static_cast<KeyCode>(min_keycode), count, &keysyms_per_keycode_));
    if (!map || keysyms_per_keycode_ < 1) return;
    for (int i = 0; i < count; ++i) {
        const KeySym* syms = map.get() + static_cast<std::ptrdiff_t>(i) * keysyms_per_keycode_;
        const bool empty =
            std::all_of(syms, syms + keysyms_per_keycode_, [](KeySym s) { return s == NoSymbol; });
        if (empty) slots_.push_back({static_cast<KeyCode>(min_keycode + i), NoSymbol, 0});
    }
}

UnicodeTyper::Slot* UnicodeTyper::slot_for(KeySym keysym) {
    if (slots_.empty()) return nullptr;
    auto same =
        std::find_if(slots_.begin(), slots_.end(), [keysym](const Slot& s) { return s.keysym == keysym; });
    if (same != slots_.end()) return &*same;
    // The least recently used key has had the longest time to be looked up.
    auto oldest = std::min_element(slots_.begin(), slots_.end(),
                                   [](const Slot& a, const Slot& b) { return a.last_use < b.last_use; });
    if (oldest->keysym != NoSymbol) {
        const auto ready = oldest->typed_at + reuse_after;
        if (std::chrono::steady_clock::now() < ready) {
            XSync(display_, False);
            std::this_thread::sleep_until(ready);
        }
    }
    map(*oldest, keysym);
    return &*oldest;
}

void UnicodeTyper::map(Slot& slot, KeySym keysym) {
    // Every level carries the character, so a held Shift does not change it.
    std::vector<KeySym> syms(static_cast<std::size_t>(keysyms_per_keycode_), keysym);
    XChangeKeyboardMapping(display_, slot.keycode, keysyms_per_keycode_, syms.data(), 1);
    slot.keysym = keysym;
    if (keysym != NoSymbol) borrowed_ = true;
}

void UnicodeTyper::type(KeySym keysym, std::chrono::steady_clock::time_point now) {
    Slot* slot = slot_for(keysym);
    if (!slot) return;
    slot->last_use = ++uses_;
    slot->typed_at = std::chrono::steady_clock::now();
    last_typed_ = now;
    XTestFakeKeyEvent(display_, slot->keycode, True, CurrentTime);
    XTestFakeKeyEvent(display_, slot->keycode, False, CurrentTime);
}

bool UnicodeTyper::lends(KeyCode keycode) const {
    return std::any_of(slots_.begin(), slots_.end(),
                       [keycode](const Slot& s) { return s.keycode == keycode; });
}

void UnicodeTyper::restore_if_idle(std::chrono::steady_clock::time_point now) {
    if (!borrowed_ || now - last_typed_ < idle_before_restore) return;
    for (Slot& slot : slots_) {
        if (slot.keysym != NoSymbol) map(slot, NoSymbol);
    }
    borrowed_ = false;
}

}  // namespace tarvo::platform::xtest
