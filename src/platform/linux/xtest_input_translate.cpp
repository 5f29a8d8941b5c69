#include "platform/linux/xtest_input_translate.hpp"

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <iterator>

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
constexpr VirtualKeyEntry named_keys[] = {
    {0x08, 0x0E, XK_BackSpace, 0},
    {0x09, 0x0F, XK_Tab, 0},
    {0x0D, 0x1C, XK_Return, 0},
    {0x10, 0x2A, XK_Shift_L, 0},
    {0x11, 0x1D, XK_Control_L, 0},
    {0x12, 0x38, XK_Alt_L, 0},
    {0x13, 0x45, XK_Pause, 0},
    {0x14, 0x3A, XK_Caps_Lock, 0},
    {0x1B, 0x01, XK_Escape, 0},
    {0x20, 0x39, XK_space, 0},
    {0x21, 0x49, XK_Prior, 0},
    {0x22, 0x51, XK_Next, 0},
    {0x23, 0x4F, XK_End, 0},
    {0x24, 0x47, XK_Home, 0},
    {0x25, 0x4B, XK_Left, 0},
    {0x26, 0x48, XK_Up, 0},
    {0x27, 0x4D, XK_Right, 0},
    {0x28, 0x50, XK_Down, 0},
    {0x2C, 0x54, XK_Print, 0},
    {0x2D, 0x52, XK_Insert, 0},
    {0x2E, 0x53, XK_Delete, 0},
    {0x5B, 0x5B, XK_Super_L, 0},
    {0x5C, 0x5C, XK_Super_R, XK_Super_L},
    {0x5D, 0x5D, XK_Menu, 0},
    {0x90, 0x45, XK_Num_Lock, 0},
    {0x91, 0x46, XK_Scroll_Lock, 0},
    {0xA0, 0x2A, XK_Shift_L, 0},
    {0xA1, 0x36, XK_Shift_R, XK_Shift_L},
    {0xA2, 0x1D, XK_Control_L, 0},
    {0xA3, 0x1D, XK_Control_R, XK_Control_L},
    {0xA4, 0x38, XK_Alt_L, 0},
    {0xA5, 0x38, XK_Alt_R, XK_ISO_Level3_Shift},
    {0xBA, 0x27, XK_semicolon, 0},
    {0xBB, 0x0D, XK_plus, XK_equal},  // the + key on every layout, Shift+= on US
    {0xBC, 0x33, XK_comma, 0},
    {0xBD, 0x0C, XK_minus, 0},
    {0xBE, 0x34, XK_period, 0},
    {0xBF, 0x35, XK_slash, 0},
    {0xC0, 0x29, XK_grave, 0},
    {0xDB, 0x1A, XK_bracketleft, 0},
    {0xDC, 0x2B, XK_backslash, 0},
    {0xDD, 0x1B, XK_bracketright, 0},
    {0xDE, 0x28, XK_apostrophe, 0},
};

// Row order of the letters A..Z and the digits 0..9 on the scan-code map.
constexpr std::array<std::uint16_t, 26> letter_scans = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr std::array<std::uint16_t, 10> digit_scans = {0x0B, 0x02, 0x03, 0x04, 0x05,
                                                       0x06, 0x07, 0x08, 0x09, 0x0A};
constexpr std::array<std::uint16_t, 12> function_scans = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
                                                          0x41, 0x42, 0x43, 0x44, 0x57, 0x58};
// Numeric pad 0..9, then multiply, add, separator, subtract, decimal, divide.
constexpr std::array<std::uint16_t, 16> numpad_scans = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47,
                                                        0x48, 0x49, 0x37, 0x4E, 0x00, 0x4A, 0x53, 0x35};
constexpr std::array<unsigned long, 6> numpad_operator_keysyms = {
    XK_KP_Multiply, XK_KP_Add, XK_KP_Separator, XK_KP_Subtract, XK_KP_Decimal, XK_KP_Divide};

std::optional<VirtualKeyEntry> virtual_key_entry(std::uint16_t vk) {
    if (vk >= 0x41 && vk <= 0x5A)
        return VirtualKeyEntry{vk, letter_scans[vk - 0x41], XK_a + (vk - 0x41ul), 0};
    if (vk >= 0x30 && vk <= 0x39) return VirtualKeyEntry{vk, digit_scans[vk - 0x30], XK_0 + (vk - 0x30ul), 0};
    if (vk >= 0x70 && vk <= 0x7B)
        return VirtualKeyEntry{vk, function_scans[vk - 0x70], XK_F1 + (vk - 0x70ul), 0};
    if (vk >= 0x60 && vk <= 0x69)
        return VirtualKeyEntry{vk, numpad_scans[vk - 0x60], XK_KP_0 + (vk - 0x60ul), 0};
    if (vk >= 0x6A && vk <= 0x6F) {
        return VirtualKeyEntry{vk, numpad_scans[vk - 0x60], numpad_operator_keysyms[vk - 0x6A], 0};
    }
    const auto* found = std::find_if(std::begin(named_keys), std::end(named_keys),
                                     [vk](const VirtualKeyEntry& entry) { return entry.vk == vk; });
    if (found == std::end(named_keys)) return std::nullopt;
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
