#pragma once

// How the Windows-style input records become X input: absolute coordinates back to desktop
// pixels, virtual keys to keysyms, wheel units to button clicks, typed characters to keysyms.
// Pure functions, testable without a display.

#include <cstdint>
#include <optional>

namespace tarvo::platform::xtest {

// The desktop pixel whose scaled coordinate is `absolute` (0..65535 across `extent` pixels from
// `origin`), clamped to the desktop: the exact inverse of the scaling the client applies.
std::int32_t desktop_pixel(std::int32_t absolute, std::int32_t origin, std::int32_t extent);

// The set-1 scan code of a virtual key on a US keyboard (no E0 prefix); 0 when it has none.
std::uint16_t set1_scan_code(std::uint16_t vk);

// The keysyms for a virtual key: the one to use, and one to try when the keyboard map lacks it
// (0 when there is none). Both 0 for a virtual key without an X counterpart.
struct VirtualKeySyms {
    unsigned long keysym = 0;
    unsigned long fallback = 0;
};
VirtualKeySyms keysyms_for_virtual_key(std::uint16_t vk);

// The keysym that types `code_point`; 0 for characters that cannot be typed (controls other than
// tab and line breaks, surrogates).
unsigned long keysym_for_code_point(char32_t code_point);

// Wheel units arrive in steps of any size; X scrolls by whole clicks of 120 units. The rest is kept
// for the next event on the same axis.
class WheelClicks {
public:
    // Signed number of whole clicks that `delta` completes, at most max_clicks either way.
    std::int32_t add(std::int32_t delta);
    static constexpr std::int32_t units_per_click = 120;
    static constexpr std::int32_t max_clicks = 100;

private:
    std::int64_t remainder_ = 0;
};

// Joins UTF-16 units, one at a time, back into characters.
class Utf16Joiner {
public:
    // The character that `unit` completes; nothing for a leading surrogate or a lone trailing one.
    std::optional<char32_t> add(char16_t unit);

private:
    std::optional<char16_t> high_;
};

}  // namespace tarvo::platform::xtest
