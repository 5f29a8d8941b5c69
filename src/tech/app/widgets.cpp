#include "tech/app/widgets.hpp"

#include <string>

#include <imgui_internal.h>

#include "platform/gui_text.hpp"
#include "utf8.hpp"

namespace tarvo::tech {

void install_control_rects(ControlRects* rects) {
    ImGui::GetIO().UserData = rects;
}

void note_control(std::string_view label) {
    auto* rects = static_cast<ControlRects*>(ImGui::GetIO().UserData);
    if (rects)
        rects->controls.push_back({std::string(label), ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

ImU32 strong_text_colour() {
    return IM_COL32(255, 255, 255, 255);
}
ImU32 weak_text_colour() {
    return ImGui::GetColorU32(ImGuiCol_TextDisabled);
}

std::string break_between_words(std::string_view text, float width,
                                const std::function<float(std::string_view)>& measure) {
    std::string out(text);
    std::size_t line_start = 0;
    std::size_t last_space = std::string::npos;
    for (std::size_t i = 0; i <= out.size(); ++i) {
        const bool at_end = i == out.size();
        if (!at_end && out[i] != ' ' && out[i] != '\n') continue;
        if (last_space != std::string::npos &&
            measure(std::string_view(out).substr(line_start, i - line_start)) > width) {
            out[last_space] = '\n';
            line_start = last_space + 1;
        }
        if (at_end) break;
        if (out[i] == '\n') {
            line_start = i + 1;
            last_space = std::string::npos;
        } else {
            last_space = i;
        }
    }
    return out;
}

void label(std::string_view text, ImFont* font, ImU32 colour) {
    const std::string_view kept = utf8_prefix(text, kMaxLabelBytes);
    std::string shown = platform::gui_text(kept);
    if (kept.size() < text.size()) shown += "...";
    if (font) ImGui::PushFont(font);
    if (colour != 0) ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // Wraps at the window's edge unless the caller has set a narrower wrap.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const bool own_wrap = window->DC.TextWrapPos < 0.0f;
    const float wrap_width =
        ImGui::CalcWrapWidthForPos(window->DC.CursorPos, own_wrap ? 0.0f : window->DC.TextWrapPos);
    shown = break_between_words(shown, wrap_width, [](std::string_view line) {
        return ImGui::CalcTextSize(line.data(), line.data() + line.size()).x;
    });
    if (own_wrap) ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    if (own_wrap) ImGui::PopTextWrapPos();
    if (colour != 0) ImGui::PopStyleColor();
    if (font) ImGui::PopFont();
}

bool button(std::string_view text) {
    const bool clicked = ImGui::Button(platform::gui_text(text).c_str());
    note_control(text);
    return clicked;
}

void add_space(float height) {
    ImGui::Dummy(ImVec2(0.0f, height));
}

WrappingRow::WrappingRow()
    : left_(ImGui::GetCursorPosX()), right_(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x) {}

void WrappingRow::next(float width) {
    if (first_) {
        first_ = false;
        return;
    }
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    ImGui::SameLine();
    if (ImGui::GetCursorPosX() + width > right_ && ImGui::GetCursorPosX() - spacing > left_) {
        ImGui::NewLine();
    }
}

namespace {
float text_width(std::string_view text) {
    const std::string shown = platform::gui_text(text);
    return ImGui::CalcTextSize(shown.c_str(), nullptr, true).x;
}
}  // namespace

float WrappingRow::button_width(std::string_view text) {
    return text_width(text) + ImGui::GetStyle().FramePadding.x * 2.0f;
}
float WrappingRow::selectable_width(std::string_view text) {
    return text_width(text);
}
float WrappingRow::checkbox_width(std::string_view text) {
    const ImGuiStyle& style = ImGui::GetStyle();
    return ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + text_width(text);
}

void row_separator(WrappingRow& row) {
    row.next(1.0f);
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
}

}  // namespace tarvo::tech
