#pragma once

// Which GUI key a physical key press stands for, whatever the toolkit: the rules that make the
// technician's keyboard layout, NumLock and the copy/cut/paste chords come out the same on every
// host. Pure; the window host supplies what the system tells it about the key.

#include <optional>

#include "platform/gui_input.hpp"

namespace tarvo::platform {

// The key that a letter or punctuation key goes as, from the character that the current layout
// gives it unshifted (absent when the layout gives it none) and `position`, the key at the same
// place on a US keyboard. Latin letters and the US punctuation go by the character; other
// characters of a Latin layout (é, ß, ù, $...) have no key of their own and travel as text; keys
// of a non-Latin layout (Cyrillic, Greek...) keep their US position, as shortcuts expect.
std::optional<GuiKey> layout_key(std::optional<char32_t> character, std::optional<GuiKey> position);

// The numeric pad's digit keys (0..9) and its decimal key (10): digits and the decimal point with
// NumLock on, the navigation keys printed under them with NumLock off (5 then has no key).
std::optional<GuiKey> keypad_key(int index, bool num_lock);
inline constexpr int keypad_decimal = 10;

// The copy, cut and paste commands: Ctrl+C, Ctrl+X and Ctrl+V with no other modifier, by the
// layout's letters. Every other chord, Shift+Insert and Shift+Delete included, stays a key.
std::optional<GuiEvent> command_of(GuiKey key, const GuiModifiers& modifiers);

}  // namespace tarvo::platform
