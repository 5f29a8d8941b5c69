#include "support/headless_gui.hpp"

#include <algorithm>

#include "platform/glfw/gui_fonts.hpp"

namespace tarvo::test {

HeadlessGui::HeadlessGui(float width, float height, bool real_fonts) : context_(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
    if (real_fonts) fonts_ = platform::load_gui_fonts(*io.Fonts);
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(0xF0)));
    next_input.focused = true;
}

HeadlessGui::~HeadlessGui() {
    ImGui::DestroyContext(context_);
}

void HeadlessGui::frame(platform::GuiApp& app) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse_pos;
    io.MouseDown[0] = mouse_down;
    current_input_ = next_input;
    next_input.events.clear();
    next_input.dropped_files.clear();
    repaint_delay.reset();
    rects_.controls.clear();
    tech::install_control_rects(&rects_);
    ImGui::NewFrame();
    app.update(*this);
    ImGui::Render();
    tech::install_control_rects(nullptr);
}

std::optional<tech::ControlRects::Control> HeadlessGui::control(const std::string& label, int nth) const {
    for (const auto& c : rects_.controls)
        if (c.label == label && nth-- == 0) return c;
    return std::nullopt;
}

bool HeadlessGui::has_control(const std::string& label) const {
    return control(label).has_value();
}

bool HeadlessGui::point_at(const std::string& label, int nth) {
    const auto c = control(label, nth);
    if (!c) return false;
    mouse_pos = ImVec2((c->min.x + c->max.x) * 0.5f, (c->min.y + c->max.y) * 0.5f);
    return true;
}

bool HeadlessGui::click(platform::GuiApp& app, const std::string& label, int nth) {
    if (!point_at(label, nth)) return false;
    frame(app);  // hover
    mouse_down = true;
    frame(app);
    mouse_down = false;
    frame(app);
    return true;
}

void HeadlessGui::request_repaint_after(std::chrono::milliseconds delay) {
    repaint_delay = repaint_delay ? std::min(*repaint_delay, delay) : delay;
}

ImTextureID HeadlessGui::create_texture(const std::string& name, std::uint32_t width, std::uint32_t height,
                                        std::span<const std::uint8_t>) {
    const std::uintptr_t id = next_texture_++;
    textures[id] = FakeTexture{name, width, height, 1, 0, height};
    return reinterpret_cast<ImTextureID>(id);
}

void HeadlessGui::update_texture(ImTextureID texture, std::uint32_t width, std::uint32_t height,
                                 std::span<const std::uint8_t>) {
    FakeTexture& t = textures.at(reinterpret_cast<std::uintptr_t>(texture));
    t.width = width;
    t.height = height;
    ++t.uploads;
    t.first_row = 0;
    t.rows = height;
}

void HeadlessGui::update_texture_rows(ImTextureID texture, std::uint32_t width, std::uint32_t height,
                                      std::span<const std::uint8_t> rgba, std::uint32_t first_row,
                                      std::uint32_t rows) {
    update_texture(texture, width, height, rgba);
    FakeTexture& t = textures.at(reinterpret_cast<std::uintptr_t>(texture));
    t.first_row = first_row;
    t.rows = rows;
}

void HeadlessGui::free_texture(ImTextureID texture) {
    textures.erase(reinterpret_cast<std::uintptr_t>(texture));
}

}  // namespace tarvo::test
