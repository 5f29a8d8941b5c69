#include "tech/app/frame_input.hpp"

namespace tarvo::tech {

FrameInput frame_input_snapshot(platform::GuiContext& context) {
    platform::GuiInput input = context.input();
    return FrameInput{std::move(input.events), input.modifiers, input.focused, input.hover_pos};
}

}  // namespace tarvo::tech
