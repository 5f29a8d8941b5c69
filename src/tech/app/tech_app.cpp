#include "tech/app/tech_app.hpp"

#include <mutex>

#include "tech/app/left_panel.hpp"
#include "tech/app/screen_view.hpp"
#include "tech/app/throughput.hpp"
#include "tech/app/toolbar.hpp"
#include "tech/client_queue.hpp"

namespace tarvo::tech {
namespace {

constexpr float kLeftPanelWidth = 270.0f;  // points
constexpr ImGuiWindowFlags kPanelFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
constexpr auto kFadingRepaint = std::chrono::milliseconds(30);
constexpr auto kSessionRepaint = std::chrono::milliseconds(250);
constexpr auto kIdleRepaint = std::chrono::milliseconds(500);

class WindowRepaint final : public UiContext {
public:
    explicit WindowRepaint(std::shared_ptr<platform::RepaintHandle> handle) : handle_(std::move(handle)) {}
    void request_repaint() override { handle_->request_repaint(); }

private:
    std::shared_ptr<platform::RepaintHandle> handle_;
};

bool any_shape_fading(const ShapeList& shapes) {
    for (const LocalShape& entry : shapes.shapes)
        if (!entry.shape.keep && entry.done_at) return true;
    return false;
}

// A panel window placed by the application rather than by the user.
template <class Body>
void panel(const char* id, ImVec2 pos, ImVec2 size, ImGuiWindowFlags extra, Body&& body) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    if (ImGui::Begin(id, nullptr, kPanelFlags | extra)) body();
    ImGui::End();
}

void update_throughput(TechApp& app, std::uint64_t connection_id) {
    const auto now = std::chrono::steady_clock::now();
    if (now < app.stats_at + std::chrono::seconds(1)) return;
    CounterSample sample;
    {
        std::scoped_lock lock(app.state->mutex);
        auto it = app.state->clients.find(connection_id);
        if (it != app.state->clients.end()) sample = {it->second.bytes_received, it->second.frames_received};
    }
    const auto later = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(later - app.stats_at).count();
    app.stats_text = throughput_text(sample, {app.prev_bytes, app.prev_frames}, elapsed);
    app.prev_bytes = sample.bytes;
    app.prev_frames = sample.frames;
    app.stats_at = later;
}

}  // namespace

std::unique_ptr<TechApp> create_tech_app(platform::GuiContext& context, std::string tech_name,
                                         TechStatePtr state, std::uint16_t port) {
    {
        std::scoped_lock lock(state->mutex);
        state->ui_context = std::make_shared<WindowRepaint>(context.repaint_handle());
    }
    auto app = std::make_unique<TechApp>();
    app->tech_name = std::move(tech_name);
    app->stats_at = std::chrono::steady_clock::now();
    app->state = std::move(state);
    app->port = port;
    return app;
}

void TechApp::reset_view_state() {
    shapes.shapes.clear();
    held_buttons.clear();
    sent_modifiers = SentModifiers{};
    held_keys.clear();
    drawing.reset();
    last_pointer.reset();
}

void TechApp::update(platform::GuiContext& context) {
    const platform::GuiFonts& fonts = context.fonts();
    if (tool == Tool::Control) {
        bool in_session = false;
        {
            std::scoped_lock lock(state->mutex);
            in_session = state->active_client.has_value();
        }
        if (in_session) release_widget_focus();
    }

    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float left_width = kLeftPanelWidth * fonts.scale;
    panel("##tarvo_left_panel", ImVec2(0, 0), ImVec2(left_width, display.y),
          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse,
          [&] { left_panel(*this, fonts); });
    const float right_width = std::max(display.x - left_width, 0.0f);

    auto session = active_session(*state);
    if (session) {
        const auto& [connection_id, queue] = *session;
        update_throughput(*this, connection_id);

        float top_height = 0.0f;
        // Full width, as tall as its content (a zero height fits it anew every frame).
        ImGui::SetNextWindowPos(ImVec2(left_width, 0));
        ImGui::SetNextWindowSize(ImVec2(right_width, 0.0f));
        if (ImGui::Begin("##tarvo_top_panel", nullptr, kPanelFlags | ImGuiWindowFlags_NoScrollbar))
            top_bar(*this, connection_id, *queue, fonts);
        top_height = ImGui::GetWindowHeight();
        // The panel takes the height its content had in the frame before: one that has just
        // appeared, or whose content grew or shrank (a wrapped row), is drawn again at once so the
        // screen below does not stay misplaced until the next event.
        const float content_end = ImGui::GetCursorPosY();
        if (ImGui::IsWindowAppearing() || content_end != top_bar_content_end)
            context.request_repaint_after(std::chrono::milliseconds(0));
        top_bar_content_end = content_end;
        ImGui::End();

        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(20, 20, 20, 255));
        panel("##tarvo_screen_panel", ImVec2(left_width, top_height),
              ImVec2(right_width, std::max(display.y - top_height, 0.0f)),
              ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse,
              [&] { screen_view(*this, context, connection_id, *queue); });
        ImGui::PopStyleColor();
        ImGui::PopStyleVar(3);

        context.request_repaint_after(any_shape_fading(shapes) ? kFadingRepaint : kSessionRepaint);
        return;
    }

    if (texture) {
        texture.reset();
        shown_client = 0;
        shown_version = 0;
        reset_view_state();
    }
    panel("##tarvo_central_panel", ImVec2(left_width, 0), ImVec2(right_width, display.y),
          ImGuiWindowFlags_None, [&] { no_session_panel(fonts); });
    context.request_repaint_after(kIdleRepaint);
}

}  // namespace tarvo::tech
