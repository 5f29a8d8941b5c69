#pragma once

// The INPUT records of each kind of injected input, built without touching the desktop.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/input.hpp"

namespace tarvo::client {

// An absolute move to desktop pixel (x, y), scaled to 0..65535 over the virtual desktop.
platform::MouseInput mouse_move_input(std::int32_t x, std::int32_t y,
                                      const platform::VirtualDesktop& desktop);

// A press or release where the pointer is; 0 is left, 1 right, anything else middle.
platform::MouseInput mouse_button_input(std::uint8_t button, bool down);

// One wheel event; the delta is passed on unchanged (120 per notch).
platform::MouseInput wheel_input(std::int32_t delta, bool horizontal);

// The keys whose scan code needs the extended flag.
bool is_extended_key(std::uint16_t vk);

platform::KeyboardInput key_input(std::uint16_t vk, std::uint16_t scan, bool down);

// A down and an up record per UTF-16 unit of `text`; malformed UTF-8 becomes U+FFFD.
std::vector<platform::InputRecord> text_inputs(std::string_view text);

}  // namespace tarvo::client
