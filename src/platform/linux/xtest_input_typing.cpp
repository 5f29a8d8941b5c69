#include "platform/linux/xtest_input_typing.hpp"
#include "platform/linux/x11_handles.hpp"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace tarvo::platform::xtest {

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

FocusPing::Answer UnicodeTyper::confirm_looked_up(std::chrono::milliseconds limit) {
    if (confirmed_use_ == uses_) return FocusPing::Answer::Answered;
    // An application that did not answer in time is not asked again at once: each question
    // would hold typing up for the whole limit.
    if (std::chrono::steady_clock::now() < ping_again_at_) return last_answer_;
    // The server has delivered every key sent so far before the ping leaves.
    sync();
    const std::uint64_t through = uses_;
    last_answer_ = ping_.caught_up(limit);
    if (last_answer_ == FocusPing::Answer::Answered) {
        confirmed_use_ = through;
    } else {
        ping_again_at_ = std::chrono::steady_clock::now() + reuse_after;
    }
    return last_answer_;
}

UnicodeTyper::Slot* UnicodeTyper::slot_for(KeySym keysym) {
    if (slots_.empty()) return nullptr;
    auto same =
        std::find_if(slots_.begin(), slots_.end(), [keysym](const Slot& s) { return s.keysym == keysym; });
    if (same != slots_.end()) return &*same;
    // The least recently used key has had the longest time to be looked up.
    auto oldest = std::min_element(slots_.begin(), slots_.end(),
                                   [](const Slot& a, const Slot& b) { return a.last_use < b.last_use; });
    if (oldest->keysym != NoSymbol && oldest->last_use > confirmed_use_ &&
        confirm_looked_up(ping_limit) != FocusPing::Answer::Answered) {
        sync();
        std::this_thread::sleep_until(oldest->typed_at + reuse_after);
    }
    map(*oldest, keysym);
    return &*oldest;
}

void UnicodeTyper::sync() {
    XSync(display_, False);
    // Keys queued here count as typed when the server had them: their age starts now.
    const auto now = std::chrono::steady_clock::now();
    for (Slot& slot : slots_) {
        if (slot.last_use > synced_use_) slot.typed_at = now;
    }
    synced_use_ = uses_;
}

void UnicodeTyper::map(Slot& slot, KeySym keysym) {
    // Every level carries the character, so a held Shift does not change it.
    std::vector<KeySym> syms(static_cast<std::size_t>(keysyms_per_keycode_), keysym);
    XChangeKeyboardMapping(display_, slot.keycode, keysyms_per_keycode_, syms.data(), 1);
    slot.keysym = keysym;
    if (keysym != NoSymbol) borrowed_ = true;
}

void UnicodeTyper::tap(KeyCode keycode, bool shift, KeyCode shift_key) {
    if (shift) XTestFakeKeyEvent(display_, shift_key, True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(display_, shift_key, False, CurrentTime);
}

void UnicodeTyper::type(KeySym keysym, std::chrono::steady_clock::time_point now) {
    if (!keymap_) keymap_.emplace(display_, [this](KeyCode keycode) { return lends(keycode); });
    last_typed_ = now;
    if (const auto own = keymap_->find(keysym)) {
        tap(own->keycode, own->shift, keymap_->shift_key());
        return;
    }
    Slot* slot = slot_for(keysym);
    if (!slot) return;
    slot->last_use = ++uses_;
    slot->typed_at = std::chrono::steady_clock::now();
    tap(slot->keycode, false, 0);
}

bool UnicodeTyper::lends(KeyCode keycode) const {
    return std::any_of(slots_.begin(), slots_.end(),
                       [keycode](const Slot& s) { return s.keycode == keycode; });
}

void UnicodeTyper::restore_if_idle(std::chrono::steady_clock::time_point now) {
    if (!borrowed_ || now - last_typed_ < idle_before_restore) return;
    // An application still busy with the last characters keeps their keys for now.
    if (confirm_looked_up(ping_limit) == FocusPing::Answer::Late) return;
    for (Slot& slot : slots_) {
        if (slot.keysym != NoSymbol) map(slot, NoSymbol);
    }
    borrowed_ = false;
    keymap_.reset();
}

}  // namespace tarvo::platform::xtest
