#pragma once

// The remote screen in the central panel: the image, input forwarding or drawing, the shapes,
// and files dropped on the window.

#include <cstdint>

#include "platform/gui_host.hpp"
#include "tech/app/tech_app.hpp"

namespace tarvo::tech {

void screen_view(TechApp& app, platform::GuiContext& context, std::uint64_t connection_id,
                 ClientQueueSender& queue);

void waiting_image_label();

}  // namespace tarvo::tech
