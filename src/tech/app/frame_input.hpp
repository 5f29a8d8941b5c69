#pragma once

// The technician's per-frame copy of the GUI input.

#include <optional>
#include <vector>

#include "platform/gui_host.hpp"
#include "platform/gui_input.hpp"

namespace tarvo::tech {

struct FrameInput {
    std::vector<platform::GuiEvent> events;
    platform::GuiModifiers modifiers;
    bool focused = false;
    std::optional<platform::GuiPos> hover_pos;
};

FrameInput frame_input_snapshot(platform::GuiContext& context);

}  // namespace tarvo::tech
