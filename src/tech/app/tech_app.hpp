#pragma once

// The technician window's application: one per process, touched only on the window's thread. It
// lays out every panel anew in each frame from TechState.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <imgui.h>

#include "messages.hpp"
#include "platform/gui_host.hpp"
#include "shape_list.hpp"
#include "tech/app/input_forwarding.hpp"
#include "tech/app/tool.hpp"
#include "tech/tech_state.hpp"

namespace tarvo::tech {

inline constexpr Rgba kInitialPenColor{235, 40, 40, 255};

struct TechApp final : platform::GuiApp {
    platform::GuiTexture texture;  // the remote screen, texture "tela"
    std::string tech_name;
    ShapeList shapes;
    std::string stats_text;
    std::optional<Shape> drawing;
    std::chrono::steady_clock::time_point stats_at;
    TechStatePtr state;
    std::set<MouseButton> held_buttons;
    std::uint64_t shown_client = 0;
    std::uint64_t shown_version = 0;
    std::uint64_t prev_bytes = 0;
    std::uint64_t prev_frames = 0;
    std::optional<RemotePixel> last_pointer;
    Rgba pen_color = kInitialPenColor;
    std::uint16_t port = 0;
    bool keep_drawings = false;
    SentModifiers sent_modifiers;
    HeldKeys held_keys;  // forwarded down, not yet up
    Tool tool = Tool::Control;
    float top_bar_content_end = 0.0f;  // last frame's, to see the toolbar's content change height

    void update(platform::GuiContext& context) override;

    // Forgets the drawings and what was forwarded, sending nothing.
    void reset_view_state();
};

// The window's start-up callback: from now on other threads can ask the window to repaint.
std::unique_ptr<TechApp> create_tech_app(platform::GuiContext& context, std::string tech_name,
                                         TechStatePtr state, std::uint16_t port);

}  // namespace tarvo::tech
