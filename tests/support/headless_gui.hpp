#pragma once

// Drives a GuiApp without a window or renderer: a real ImGui context with a built font atlas, a
// fixed display size, synthetic mouse state for the toolkit and a synthetic per-frame input list
// for the application, fake textures and a counting repaint handle.

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "platform/gui_host.hpp"
#include "tech/app/widgets.hpp"

namespace tarvo::test {

class CountingRepaint final : public platform::RepaintHandle {
public:
    void request_repaint() override { ++count; }
    std::atomic<int> count{0};
};

struct FakeTexture {
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int uploads = 0;
    std::uint32_t first_row = 0;  // the rows of the last upload
    std::uint32_t rows = 0;
};

class HeadlessGui final : public platform::GuiContext {
public:
    // With `real_fonts` the atlas holds the window's own fonts, so layouts match the real window's.
    explicit HeadlessGui(float width = 1360.0f, float height = 860.0f, bool real_fonts = false);
    ~HeadlessGui() override;
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;

    // One frame: the toolkit sees `mouse_pos` / `mouse_down`, the application `next_input`, which
    // is then emptied (its focus and modifiers stay).
    void frame(platform::GuiApp& app);

    // Moves the toolkit's pointer to the centre of the nth control named `label` of the last frame.
    bool point_at(const std::string& label, int nth = 0);
    // Press and release over the control, one frame each.
    bool click(platform::GuiApp& app, const std::string& label, int nth = 0);
    bool has_control(const std::string& label) const;
    std::optional<tech::ControlRects::Control> control(const std::string& label, int nth = 0) const;

    // platform::GuiContext
    std::shared_ptr<platform::RepaintHandle> repaint_handle() override { return repaint; }
    void request_repaint_after(std::chrono::milliseconds delay) override;
    platform::GuiInput input() override { return current_input_; }
    const platform::GuiFonts& fonts() override { return fonts_; }
    ImTextureID create_texture(const std::string& name, std::uint32_t width, std::uint32_t height,
                               std::span<const std::uint8_t> rgba) override;
    void update_texture(ImTextureID texture, std::uint32_t width, std::uint32_t height,
                        std::span<const std::uint8_t> rgba) override;
    void update_texture_rows(ImTextureID texture, std::uint32_t width, std::uint32_t height,
                             std::span<const std::uint8_t> rgba, std::uint32_t first_row,
                             std::uint32_t rows) override;
    void free_texture(ImTextureID texture) override;

    ImVec2 mouse_pos{-FLT_MAX, -FLT_MAX};
    bool mouse_down = false;
    platform::GuiInput next_input;
    std::shared_ptr<CountingRepaint> repaint = std::make_shared<CountingRepaint>();
    std::optional<std::chrono::milliseconds> repaint_delay;  // shortest request of the last frame
    std::map<std::uintptr_t, FakeTexture> textures;          // live textures

private:
    ImGuiContext* context_;
    platform::GuiFonts fonts_;
    platform::GuiInput current_input_;
    tech::ControlRects rects_;
    std::uintptr_t next_texture_ = 1;
};

}  // namespace tarvo::test
