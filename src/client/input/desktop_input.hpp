#pragma once

// The technician's input, carried out on this desktop. Keys and buttons injected down are
// remembered process-wide until released, so that the end of a session can let go of them all.
// Without a desktop session every call does nothing.

#include <cstdint>
#include <string_view>

#include "messages.hpp"

namespace tarvo::client {

// (x, y): a position on the virtual desktop in physical pixels.
void inject_mouse_move(std::int32_t x, std::int32_t y);
// At the current pointer position; an index past Middle acts as Middle.
void inject_mouse_button(MouseButton button, bool down);
// 120 per notch, negative for the other direction.
void inject_wheel(std::int32_t delta, bool horizontal);
// vk: a Windows virtual-key code.
void inject_key(std::uint16_t vk, bool down);
void inject_text(std::string_view text);
// Every key still pressed, then every button.
void release_all_input();

}  // namespace tarvo::client
