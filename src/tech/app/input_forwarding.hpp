#pragma once

// With the control tool, the technician's pointer, wheel, modifiers, keys and text become
// messages for the client. Pure: the caller sends what forward_input returns, in order.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "messages.hpp"
#include "platform/gui_input.hpp"
#include "tech/app/frame_input.hpp"
#include "tech/app/view_geometry.hpp"

namespace tarvo::tech {

using SentModifiers = platform::GuiModifiers;
using RemotePixel = std::pair<std::int32_t, std::int32_t>;

// The Windows virtual-key code that a key event travels as, or nothing when the key is not
// forwarded (its character, if any, arrives as text).
std::optional<std::uint16_t> key_vk(platform::GuiKey key, const platform::GuiModifiers& modifiers);

// Wheel units per reported step.
float wheel_factor(platform::GuiWheelUnit unit);

// Keys sent down and not yet up, with the code each went as: its release goes as the same code
// whatever the modifiers did meanwhile.
using HeldKeys = std::map<platform::GuiKey, std::uint16_t>;

// What forwarding remembers between frames; all of it lives in the application record.
struct ForwardingState {
    std::set<MouseButton>& held_buttons;
    std::optional<RemotePixel>& last_pointer;
    SentModifiers& sent_modifiers;
    HeldKeys& held_keys;
};

std::vector<TechMsg> forward_input(const FrameInput& input, const ImageRect& image, FrameSize frame,
                                   ForwardingState state);

}  // namespace tarvo::tech
