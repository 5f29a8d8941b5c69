#include "platform/linux/xtest_input_translate.hpp"

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <iterator>

#include "virtual_keys.hpp"

namespace tarvo::platform::xtest {

std::int32_t desktop_pixel(std::int32_t absolute, std::int32_t origin, std::int32_t extent) {
    // The client computes absolute = trunc(offset * 65535 / divisor); the smallest offset that gives
    // `absolute` is ceil(absolute * divisor / 65535), and it is the only one.
    const std::int64_t divisor = std::max<std::int64_t>(extent, 2) - 1;
    const std::int64_t scaled = static_cast<std::int64_t>(absolute) * divisor;
    const std::int64_t offset = scaled >= 0 ? (scaled + 65534) / 65535 : -((-scaled + 65534) / 65535);
    const std::int64_t last = std::max<std::int64_t>(extent, 1) - 1;
    return static_cast<std::int32_t>(origin + std::clamp<std::int64_t>(offset, 0, last));
}

namespace {

struct VirtualKeyEntry {
    std::uint16_t vk;
    std::uint16_t scan;
    unsigned long keysym;
    unsigned long fallback;
};

// Keys outside the letter, digit, function-key and numeric-pad ranges, which are computed below.
constexpr VirtualKeyEntry kNamedKeys[] = {
    {vk::back, 0x0E, XK_BackSpace, 0},
    {vk::tab, 0x0F, XK_Tab, 0},
    {vk::enter, 0x1C, XK_Return, 0},
    {vk::shift, 0x2A, XK_Shift_L, 0},
    {vk::control, 0x1D, XK_Control_L, 0},
    {vk::menu, 0x38, XK_Alt_L, 0},
    {vk::pause, 0x45, XK_Pause, 0},
    {vk::capital, 0x3A, XK_Caps_Lock, 0},
    {vk::escape, 0x01, XK_Escape, 0},
    {vk::space, 0x39, XK_space, 0},
    {vk::prior, 0x49, XK_Prior, 0},
    {vk::next, 0x51, XK_Next, 0},
    {vk::end, 0x4F, XK_End, 0},
    {vk::home, 0x47, XK_Home, 0},
    {vk::left, 0x4B, XK_Left, 0},
    {vk::up, 0x48, XK_Up, 0},
    {vk::right, 0x4D, XK_Right, 0},
    {vk::down, 0x50, XK_Down, 0},
    {vk::snapshot, 0x54, XK_Print, 0},
    {vk::insert, 0x52, XK_Insert, 0},
    {vk::del, 0x53, XK_Delete, 0},
    {vk::lwin, 0x5B, XK_Super_L, 0},
    {vk::rwin, 0x5C, XK_Super_R, XK_Super_L},
    {vk::apps, 0x5D, XK_Menu, 0},
    {vk::numlock, 0x45, XK_Num_Lock, 0},
    {vk::scroll, 0x46, XK_Scroll_Lock, 0},
    {vk::lshift, 0x2A, XK_Shift_L, 0},
    {vk::rshift, 0x36, XK_Shift_R, XK_Shift_L},
    {vk::lcontrol, 0x1D, XK_Control_L, 0},
    {vk::rcontrol, 0x1D, XK_Control_R, XK_Control_L},
    {vk::lmenu, 0x38, XK_Alt_L, 0},
    {vk::rmenu, 0x38, XK_Alt_R, XK_ISO_Level3_Shift},
    {vk::oem_1, 0x27, XK_semicolon, 0},
    {vk::oem_plus, 0x0D, XK_plus, XK_equal},  // the + key on every layout, Shift+= on US
    {vk::oem_comma, 0x33, XK_comma, 0},
    {vk::oem_minus, 0x0C, XK_minus, 0},
    {vk::oem_period, 0x34, XK_period, 0},
    {vk::oem_2, 0x35, XK_slash, 0},
    {vk::oem_3, 0x29, XK_grave, 0},
    {vk::oem_4, 0x1A, XK_bracketleft, 0},
    {vk::oem_5, 0x2B, XK_backslash, 0},
    {vk::oem_6, 0x1B, XK_bracketright, 0},
    {vk::oem_7, 0x28, XK_apostrophe, 0},
};

// Row order of the letters A..Z and the digits 0..9 on the scan-code map.
constexpr std::array<std::uint16_t, 26> kLetterScans = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr std::array<std::uint16_t, 10> kDigitScans = {0x0B, 0x02, 0x03, 0x04, 0x05,
                                                       0x06, 0x07, 0x08, 0x09, 0x0A};
constexpr std::array<std::uint16_t, 12> kFunctionScans = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
                                                          0x41, 0x42, 0x43, 0x44, 0x57, 0x58};
// Numeric pad 0..9, then multiply, add, separator, subtract, decimal, divide.
constexpr std::array<std::uint16_t, 16> kNumpadScans = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47,
                                                        0x48, 0x49, 0x37, 0x4E, 0x00, 0x4A, 0x53, 0x35};
constexpr std::array<unsigned long, 6> kNumpadOperatorKeysyms = {
    XK_KP_Multiply, XK_KP_Add, XK_KP_Separator, XK_KP_Subtract, XK_KP_Decimal, XK_KP_Divide};

std::optional<VirtualKeyEntry> virtual_key_entry(std::uint16_t code) {
    if (code >= vk::letter_a && code <= vk::letter_z)
        return VirtualKeyEntry{code, kLetterScans[code - vk::letter_a], XK_a + (code - vk::letter_a + 0ul),
                               0};
    if (code >= vk::digit_0 && code <= vk::digit_9)
        return VirtualKeyEntry{code, kDigitScans[code - vk::digit_0], XK_0 + (code - vk::digit_0 + 0ul), 0};
    if (code >= vk::f1 && code <= vk::f12)
        return VirtualKeyEntry{code, kFunctionScans[code - vk::f1], XK_F1 + (code - vk::f1 + 0ul), 0};
    if (code >= vk::numpad_0 && code <= vk::numpad_9)
        return VirtualKeyEntry{code, kNumpadScans[code - vk::numpad_0], XK_KP_0 + (code - vk::numpad_0 + 0ul),
                               0};
    if (code >= vk::multiply && code <= vk::divide) {
        return VirtualKeyEntry{code, kNumpadScans[code - vk::numpad_0],
                               kNumpadOperatorKeysyms[code - vk::multiply], 0};
    }
    const auto* found = std::find_if(std::begin(kNamedKeys), std::end(kNamedKeys),
                                     [code](const VirtualKeyEntry& entry) { return entry.vk == code; });
    if (found == std::end(kNamedKeys)) return std::nullopt;
    return *found;
}

}  // namespace

std::uint16_t set1_scan_code(std::uint16_t vk) {
    const auto entry = virtual_key_entry(vk);
    return entry ? entry->scan : 0;
}

VirtualKeySyms keysyms_for_virtual_key(std::uint16_t vk) {
    const auto entry = virtual_key_entry(vk);
    if (!entry) return {};
    return {entry->keysym, entry->fallback};
}

unsigned long keysym_for_code_point(char32_t code_point) {
    if (code_point == U'\r' || code_point == U'\n') return XK_Return;
    if (code_point == U'\t') return XK_Tab;
    if (code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0)) return 0;
    if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
    if (code_point > 0x10FFFF) return 0;
    if (code_point <= 0xFF) return code_point;  // Latin-1 keysyms equal their code points
    return 0x01000000ul | code_point;
}

std::int32_t WheelClicks::add(std::int32_t delta) {
    remainder_ += delta;
    const std::int64_t clicks = remainder_ / units_per_click;
    remainder_ -= clicks * units_per_click;
    // A runaway delta would hold up the connection for millions of clicks; scroll a bounded amount.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(clicks, -max_clicks, max_clicks));
}

std::optional<char32_t> Utf16Joiner::add(char16_t unit) {
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        high_ = unit;
        return std::nullopt;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (!high_) return std::nullopt;
        const char32_t joined = 0x10000 + ((static_cast<char32_t>(*high_) - 0xD800) << 10) + (unit - 0xDC00);
        high_.reset();
        return joined;
    }
    high_.reset();
    return unit;
}

}  // namespace tarvo::platform::xtest
