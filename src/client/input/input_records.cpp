#include "client/input/input_records.hpp"

#include <algorithm>
#include <array>

#include "utf8.hpp"
#include "virtual_keys.hpp"

namespace tarvo::client {

using platform::KeyboardInput;
using platform::MouseInput;
namespace mouse_flags = platform::mouse_flags;
namespace key_flags = platform::key_flags;

namespace {

// Scales an offset into the virtual desktop to 0..65535; a desktop of 1 or 2 pixels divides by 1.
std::int32_t to_absolute(std::int32_t position, std::int32_t origin, std::int32_t extent) {
    const std::int64_t divisor = std::max<std::int64_t>(extent, 2) - 1;
    const std::int64_t offset = static_cast<std::int64_t>(position) - origin;
    return static_cast<std::int32_t>(offset * 65535 / divisor);
}

constexpr std::array<std::uint16_t, 17> kExtendedKeys = {
    vk::prior,    vk::next,    vk::end,   vk::home,  // Page Up/Down, End, Home
    vk::left,     vk::up,      vk::right, vk::down,  // arrows
    vk::insert,   vk::del,                           // Insert, Delete
    vk::lwin,     vk::rwin,    vk::apps,             // Windows keys, Applications
    vk::divide,   vk::numlock,                       // numeric-pad divide, Num Lock
    vk::rcontrol, vk::rmenu,                         // right Ctrl, right Alt
};

}  // namespace

MouseInput mouse_move_input(std::int32_t x, std::int32_t y, const platform::VirtualDesktop& desktop) {
    return {
        .dx = to_absolute(x, desktop.x, desktop.width),
        .dy = to_absolute(y, desktop.y, desktop.height),
        .mouse_data = 0,
        .flags = mouse_flags::move | mouse_flags::virtual_desk | mouse_flags::absolute,
    };
}

MouseInput mouse_button_input(std::uint8_t button, bool down) {
    std::uint32_t flags = 0;
    switch (button) {
        case 0:
            flags = down ? mouse_flags::left_down : mouse_flags::left_up;
            break;
        case 1:
            flags = down ? mouse_flags::right_down : mouse_flags::right_up;
            break;
        default:
            flags = down ? mouse_flags::middle_down : mouse_flags::middle_up;
            break;
    }
    return {.dx = 0, .dy = 0, .mouse_data = 0, .flags = flags};
}

MouseInput wheel_input(std::int32_t delta, bool horizontal) {
    return {.dx = 0,
            .dy = 0,
            .mouse_data = delta,
            .flags = horizontal ? mouse_flags::hwheel : mouse_flags::wheel};
}

bool is_extended_key(std::uint16_t vk) {
    return std::find(kExtendedKeys.begin(), kExtendedKeys.end(), vk) != kExtendedKeys.end();
}

KeyboardInput key_input(std::uint16_t vk, std::uint16_t scan, bool down) {
    std::uint32_t flags = down ? 0 : key_flags::key_up;
    if (is_extended_key(vk)) flags |= key_flags::extended_key;
    return {.vk = vk, .scan = scan, .flags = flags};
}

std::vector<platform::InputRecord> text_inputs(std::string_view text) {
    const std::u16string units = utf8_to_utf16(text);
    std::vector<platform::InputRecord> records;
    records.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        records.emplace_back(KeyboardInput{.vk = 0, .scan = unit, .flags = key_flags::unicode});
        records.emplace_back(
            KeyboardInput{.vk = 0, .scan = unit, .flags = key_flags::unicode | key_flags::key_up});
    }
    return records;
}

}  // namespace tarvo::client
