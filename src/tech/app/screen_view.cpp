#include "tech/app/screen_view.hpp"

#include <cmath>
#include <mutex>

#include <imgui_internal.h>

#include "platform/gui_text.hpp"
#include "tech/app/drawing_tools.hpp"
#include "tech/app/frame_input.hpp"
#include "tech/app/shape_display.hpp"
#include "tech/app/view_geometry.hpp"
#include "tech/app/widgets.hpp"
#include "tech/client_queue.hpp"
#include "tech/tech_file_send.hpp"

namespace tarvo::tech {
namespace {

constexpr const char* kTextureName = "tela";

ImVec2 im(platform::GuiPos p) {
    return ImVec2(p.x, p.y);
}
platform::GuiPos gui(ImVec2 p) {
    return platform::GuiPos{p.x, p.y};
}

void centred_waiting_label() {
    const std::string text = platform::gui_text("Aguardando a imagem da tela do cliente...");
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const ImVec2 origin = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(origin.x + std::max(0.0f, (avail.x - size.x) * 0.5f),
                               origin.y + std::max(0.0f, (avail.y - size.y) * 0.5f)));
    waiting_image_label();
}

// Uploads the client's image when it is newer than the texture. False when there is no image.
bool upload_frame(TechApp& app, platform::GuiContext& context, std::uint64_t connection_id,
                  FrameSize& frame) {
    std::scoped_lock lock(app.state->mutex);
    auto it = app.state->clients.find(connection_id);
    if (it == app.state->clients.end() || !it->second.framebuffer) return false;
    ClientEntry& entry = it->second;
    frame = FrameSize{static_cast<float>(entry.frame_width), static_cast<float>(entry.frame_height)};
    if (connection_id != app.shown_client || entry.frame_version != app.shown_version) {
        const std::vector<std::uint8_t>& rgba = *entry.framebuffer;
        const bool rows_known = app.texture && connection_id == app.shown_client && app.shown_version != 0 &&
                                entry.changed_since == app.shown_version &&
                                entry.changed_until == entry.frame_version;
        if (!app.texture) {
            app.texture = platform::GuiTexture(
                context, context.create_texture(kTextureName, entry.frame_width, entry.frame_height, rgba));
        } else if (!rows_known) {
            context.update_texture(*app.texture, entry.frame_width, entry.frame_height, rgba);
        } else if (entry.changed_bottom > entry.changed_top) {
            context.update_texture_rows(*app.texture, entry.frame_width, entry.frame_height, rgba,
                                        entry.changed_top, entry.changed_bottom - entry.changed_top);
        }
        entry.changed_since = entry.frame_version;
        entry.changed_top = entry.changed_bottom = 0;
        app.shown_client = connection_id;
        app.shown_version = entry.frame_version;
    }
    return true;
}

DragReport image_drag(const ImageRect& image) {
    DragReport drag;
    drag.started = ImGui::IsItemActivated();
    drag.dragging = ImGui::IsItemActive();
    drag.stopped = ImGui::IsItemDeactivated();
    if (ImGui::IsMousePosValid()) drag.pos = normalised_point(gui(ImGui::GetIO().MousePos), image);
    return drag;
}

void send_all(ClientQueueSender& queue, const std::vector<TechMsg>& messages) {
    for (const TechMsg& message : messages) send_tech_msg(queue, message);
}

}  // namespace

void waiting_image_label() {
    const std::string text = platform::gui_text("Aguardando a imagem da tela do cliente...");
    ImGui::TextUnformatted(text.c_str());
}

void screen_view(TechApp& app, platform::GuiContext& context, std::uint64_t connection_id,
                 ClientQueueSender& queue) {
    FrameSize frame;
    if (!upload_frame(app, context, connection_id, frame)) {
        centred_waiting_label();
        return;
    }
    if (!app.texture) return;

    const ImVec2 avail_min = ImGui::GetCursorScreenPos();
    const ImVec2 avail_size = ImGui::GetContentRegionAvail();
    const ImageRect available{gui(avail_min), {avail_min.x + avail_size.x, avail_min.y + avail_size.y}};
    const ImageFit fit = fit_image(available, frame);
    const ImageRect& image = fit.image;

    // The image area takes clicks and drags; the rest of the panel is only room.
    ImGui::SetCursorScreenPos(im(image.min));
    ImGui::InvisibleButton("##tarvo_screen",
                           ImVec2(std::max(image.width(), 1.0f), std::max(image.height(), 1.0f)));
    note_control("##tarvo_screen");
    const DragReport drag = image_drag(image);
    ImGui::SetCursorScreenPos(avail_min);
    ImGui::Dummy(avail_size);

    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    draw_list->PushClipRect(im(available.min), im(available.max), true);
    // At full size on whole pixels, each pixel of the picture is one of the window's.
    const bool one_to_one = fit.scale == 1.0f;
    const ImVec2 origin =
        one_to_one ? ImVec2(std::floor(image.min.x + 0.5f), std::floor(image.min.y + 0.5f)) : im(image.min);
    const ImVec2 end = one_to_one ? ImVec2(origin.x + frame.width, origin.y + frame.height) : im(image.max);
    context.add_opaque_image(*draw_list, *app.texture, origin, end, one_to_one);

    const FrameInput input = frame_input_snapshot(context);
    if (app.tool == Tool::Control) {
        send_all(queue,
                 forward_input(input, image, frame,
                               {app.held_buttons, app.last_pointer, app.sent_modifiers, app.held_keys}));
    } else {
        send_all(queue,
                 drawing_step(app.tool, drag, {app.drawing, app.shapes, app.pen_color, app.keep_drawings}));
    }
    paint_shapes(*draw_list, app.shapes, image, fit.scale);
    draw_list->PopClipRect();

    std::vector<std::filesystem::path> dropped = dropped_file_paths(context);
    if (!dropped.empty()) start_file_send(app.state, std::move(dropped));
}

}  // namespace tarvo::tech
