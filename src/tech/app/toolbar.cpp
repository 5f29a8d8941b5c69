#include "tech/app/toolbar.hpp"

#include <array>
#include <mutex>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "platform/dialogs.hpp"
#include "platform/gui_text.hpp"
#include "tech/app/widgets.hpp"
#include "tech/client_queue.hpp"
#include "tech/tech_file_send.hpp"

namespace tarvo::tech {
namespace {

constexpr std::array<std::pair<Tool, std::string_view>, 5> kTools = {{
    {Tool::Control, "🖱 Controlar"},
    {Tool::Pen, "✏ Caneta"},
    {Tool::Highlighter, "🖍 Marca-texto"},
    {Tool::Arrow, "➡ Seta"},
    {Tool::Rectangle, "⬜ Retângulo"},
}};

constexpr float kSwatchSize = 20.0f;  // points, as the two below
constexpr float kSwatchRounding = 4.0f;
constexpr float kComboWidth = 120.0f;

ImU32 im_colour(const Rgba& c) {
    return IM_COL32(c[0], c[1], c[2], c[3]);
}

bool selectable_value(WrappingRow& row, std::string_view text, bool selected) {
    const std::string shown = platform::gui_text(text);
    const float width = WrappingRow::selectable_width(text);
    row.next(width);
    const bool clicked =
        ImGui::Selectable(shown.c_str(), selected, ImGuiSelectableFlags_None, ImVec2(width, 0.0f));
    note_control(text);
    return clicked;
}

bool row_button(WrappingRow& row, std::string_view text) {
    row.next(WrappingRow::button_width(text));
    return button(text);
}

void monitor_chooser(const std::vector<MonitorInfo>& monitors, std::uint32_t selected, TechApp& app,
                     std::uint64_t connection_id, ClientQueueSender& queue, WrappingRow& row, float scale) {
    row.next(kComboWidth * scale);
    std::uint32_t chosen = selected;
    ImGui::SetNextItemWidth(kComboWidth * scale);
    const std::string closed_text = fmt::format("Monitor {}", static_cast<std::uint64_t>(selected) + 1);
    const bool open = ImGui::BeginCombo("##tarvo_monitor", closed_text.c_str());
    note_control(closed_text);
    if (open) {
        monitor_rows(monitors, chosen);
        ImGui::EndCombo();
    }
    if (chosen != selected) {
        {
            std::scoped_lock lock(app.state->mutex);
            auto it = app.state->clients.find(connection_id);
            if (it != app.state->clients.end()) it->second.selected_monitor = chosen;
        }
        app.shapes.shapes.clear();
        send_tech_msg(queue, TechMsg{TechMsg::SelectMonitor{chosen}});
    }
    row_separator(row);
}

void colour_swatches(TechApp& app, WrappingRow& row, float scale) {
    const float size = kSwatchSize * scale;
    const float rounding = kSwatchRounding * scale;
    const float ring = 2.0f * scale;
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    for (std::size_t i = 0; i < kPenSwatches.size(); ++i) {
        const Rgba& colour = kPenSwatches[i];
        row.next(size);
        ImGui::PushID(static_cast<int>(i));
        const bool clicked = ImGui::InvisibleButton("swatch", ImVec2(size, size));
        ImGui::PopID();
        note_control(fmt::format("swatch{}", i));
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        draw_list->AddRectFilled(min, max, im_colour(colour), rounding);
        if (app.pen_color == colour)
            draw_list->AddRect(ImVec2(min.x - ring, min.y - ring), ImVec2(max.x + ring, max.y + ring),
                               strong_text_colour(), rounding, ImDrawFlags_None, ring);
        if (clicked) app.pen_color = colour;
    }
}

}  // namespace

std::string monitor_row_text(std::size_t index, const MonitorInfo& monitor) {
    return fmt::format("Monitor {} ({}x{}){}", index + 1, monitor.width, monitor.height,
                       monitor.primary ? " principal" : "");
}

void monitor_rows(const std::vector<MonitorInfo>& monitors, std::uint32_t& selected) {
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const std::string text = monitor_row_text(i, monitors[i]);
        const bool clicked = ImGui::Selectable(text.c_str(), selected == i);
        note_control(text);
        if (clicked) selected = static_cast<std::uint32_t>(i);
    }
}

void toolbar(const std::vector<MonitorInfo>& monitors, std::uint32_t selected, TechApp& app,
             std::uint64_t connection_id, ClientQueueSender& queue, const platform::GuiFonts& fonts) {
    WrappingRow row;
    if (monitors.size() >= 2)
        monitor_chooser(monitors, selected, app, connection_id, queue, row, fonts.scale);

    for (const auto& [tool, text] : kTools)
        if (selectable_value(row, text, app.tool == tool)) app.tool = tool;
    row_separator(row);

    colour_swatches(app, row, fonts.scale);

    row.next(WrappingRow::checkbox_width("Manter desenhos"));
    ImGui::Checkbox(platform::gui_text("Manter desenhos").c_str(), &app.keep_drawings);
    note_control("Manter desenhos");

    if (row_button(row, "Limpar")) {
        app.shapes.shapes.clear();
        send_tech_msg(queue, TechMsg{TechMsg::ClearDrawings{}});
    }
    row_separator(row);

    if (row_button(row, "📁 Enviar arquivo")) {
        std::vector<std::filesystem::path> paths =
            platform::choose_files("Arquivos para enviar ao cliente", true);
        if (!paths.empty()) start_file_send(app.state, std::move(paths));
    }
    if (row_button(row, "⟳ Atualizar tela")) send_tech_msg(queue, TechMsg{TechMsg::RequestKeyframe{}});

    if (fonts.small) ImGui::PushFont(fonts.small);
    row.next(ImGui::CalcTextSize(app.stats_text.c_str()).x);
    ImGui::PushStyleColor(ImGuiCol_Text, weak_text_colour());
    ImGui::TextUnformatted(app.stats_text.c_str());
    ImGui::PopStyleColor();
    if (fonts.small) ImGui::PopFont();
}

void top_bar(TechApp& app, std::uint64_t connection_id, ClientQueueSender& queue,
             const platform::GuiFonts& fonts) {
    add_space(4.0f * fonts.scale);
    std::vector<MonitorInfo> monitors;
    std::uint32_t selected = 0;
    {
        std::scoped_lock lock(app.state->mutex);
        auto it = app.state->clients.find(connection_id);
        if (it != app.state->clients.end()) {
            monitors = it->second.monitors;
            selected = it->second.selected_monitor;
        }
    }
    toolbar(monitors, selected, app, connection_id, queue, fonts);
    add_space(4.0f * fonts.scale);
}

}  // namespace tarvo::tech
