#include "tech/app/left_panel.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "platform/gui_text.hpp"
#include "tech/app/widgets.hpp"
#include "tech/client_queue.hpp"

namespace tarvo::tech {
namespace {

constexpr float kCardMargin = 6.0f;
constexpr ImU32 kSessionActiveColour = IM_COL32(30, 200, 90, 255);
constexpr ImU32 kRepeatedIdColour = IM_COL32(240, 170, 40, 255);
constexpr const char* kNoSessionHint =
    "Nenhuma sessão ativa.\n\nPeça ao cliente para abrir o tarvo.exe e clique em \"Conectar\" no ID dele.";

// Draws `body` inside an outlined frame as wide as the available width.
template <class Body>
void group_frame(float scale, Body&& body) {
    const float margin = kCardMargin * scale;
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorScreenPos(ImVec2(start.x + margin, start.y + margin));
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 2.0f * margin);
    body();
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    const ImVec2 end(start.x + width, ImGui::GetItemRectMax().y + margin);
    const ImGuiStyle& style = ImGui::GetStyle();
    draw_list->AddRect(start, end, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding, ImDrawFlags_None,
                       std::max(1.0f, std::round(scale)));
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, end.y - start.y));
}

// False when a session is active: the frame's remaining actions are dropped.
bool connect(TechApp& app, std::uint64_t id) {
    {
        std::scoped_lock lock(app.state->mutex);
        auto it = app.state->clients.find(id);
        if (it == app.state->clients.end()) return true;
        if (!app.state->active_client) {
            it->second.session_status = SessionStatus::Requested;
            send_tech_msg(*it->second.queue_tx, TechMsg{TechMsg::RequestSession{app.tech_name}});
            return true;
        }
    }
    push_log(*app.state, "Encerre a sessão atual antes de conectar em outro cliente.");
    return false;
}

void disconnect(TechApp& app, std::uint64_t id) {
    {
        std::scoped_lock lock(app.state->mutex);
        auto it = app.state->clients.find(id);
        if (it != app.state->clients.end()) {
            it->second.session_status = SessionStatus::Idle;
            it->second.framebuffer.reset();
            send_end_session(*it->second.queue_tx);
        }
        if (app.state->active_client == id) app.state->active_client.reset();
    }
    app.reset_view_state();
}

}  // namespace

CardView card_view(std::uint64_t connection_id, const ClientEntry& entry) {
    return {connection_id, entry.attendance_id, fmt::format("{} - {}", entry.hostname, entry.username),
            entry.session_status};
}

std::vector<CardView> card_views(const std::map<std::uint64_t, ClientEntry>& clients) {
    std::map<std::string_view, int> cards_per_id;
    for (const auto& [id, entry] : clients) ++cards_per_id[entry.attendance_id];
    std::vector<CardView> cards;
    cards.reserve(clients.size());
    for (const auto& [id, entry] : clients) {
        cards.push_back(card_view(id, entry));
        cards.back().repeated_id = cards_per_id[entry.attendance_id] > 1;
    }
    return cards;
}

void client_card(const CardView& card, std::vector<CardAction>& actions, const platform::GuiFonts& fonts) {
    const std::uint64_t connection_id = card.connection_id;
    ImGui::PushID(fmt::format("card{}", connection_id).c_str());
    group_frame(fonts.scale, [&] {
        label(card.attendance_id, fonts.size18, strong_text_colour());
        if (card.repeated_id) {
            label(kRepeatedIdText, nullptr, kRepeatedIdColour);
            note_control(kRepeatedIdText);
        }
        label(card.names);
        switch (card.session_status) {
            case SessionStatus::Idle:
                if (button("Conectar")) actions.push_back({CardAction::Kind::Connect, connection_id});
                break;
            case SessionStatus::Requested:
                label("Aguardando o cliente aceitar...");
                if (button("Cancelar")) actions.push_back({CardAction::Kind::Disconnect, connection_id});
                break;
            case SessionStatus::Active:
                label("Sessão ativa", nullptr, kSessionActiveColour);
                if (button("Encerrar sessão"))
                    actions.push_back({CardAction::Kind::Disconnect, connection_id});
                break;
        }
    });
    ImGui::PopID();
}

void carry_out_card_actions(TechApp& app, const std::vector<CardAction>& actions) {
    for (const CardAction& action : actions) {
        if (action.kind == CardAction::Kind::Disconnect) {
            disconnect(app, action.connection_id);
            continue;
        }
        if (!connect(app, action.connection_id)) return;
    }
}

void show_log_rows(TechState& state, const platform::GuiFonts& fonts) {
    // Copied under the lock and drawn after it, so text preparation never holds up the server.
    std::vector<std::string> lines;
    {
        std::scoped_lock lock(state.mutex);
        lines.assign(state.log_lines.begin(), state.log_lines.end());
    }
    for (const std::string& line : lines) label(line, fonts.small);
}

void left_panel(TechApp& app, const platform::GuiFonts& fonts) {
    add_space(8.0f * fonts.scale);
    label("Tarvo", fonts.heading);
    label(fmt::format("Técnico: {}", app.tech_name));
    label(fmt::format("Servidor local: 127.0.0.1:{}", app.port), fonts.small, weak_text_colour());
    ImGui::Separator();
    label("Clientes conectados", nullptr, strong_text_colour());
    add_space(4.0f * fonts.scale);

    std::vector<CardView> cards;
    {
        std::scoped_lock lock(app.state->mutex);
        cards = card_views(app.state->clients);
    }
    std::vector<CardAction> actions;
    if (cards.empty()) label("Nenhum cliente aberto no momento.", nullptr, weak_text_colour());
    for (const CardView& card : cards) client_card(card, actions, fonts);
    carry_out_card_actions(app, actions);

    add_space(8.0f * fonts.scale);
    ImGui::Separator();
    label("Registro", nullptr, strong_text_colour());
    ImGui::BeginChild("log", ImVec2(0.0f, 0.0f), false);
    const bool at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
    show_log_rows(*app.state, fonts);
    if (at_bottom) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
}

void no_session_hint(const platform::GuiFonts& fonts) {
    const std::string text = platform::gui_text(kNoSessionHint);
    if (fonts.size16) ImGui::PushFont(fonts.size16);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 origin = ImGui::GetCursorPos();
    const float block_height = ImGui::CalcTextSize(text.c_str(), nullptr, false, avail.x).y;
    ImGui::SetCursorPosY(origin.y + std::max(0.0f, (avail.y - block_height) * 0.5f));
    ImGui::PushTextWrapPos(origin.x + avail.x);
    for (std::size_t begin = 0; begin <= text.size();) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(begin, end - begin);
        const float line_width = ImGui::CalcTextSize(line.c_str(), nullptr, false, avail.x).x;
        ImGui::SetCursorPosX(origin.x + std::max(0.0f, (avail.x - line_width) * 0.5f));
        ImGui::TextUnformatted(line.empty() ? " " : line.c_str());
        begin = end + 1;
    }
    ImGui::PopTextWrapPos();
    if (fonts.size16) ImGui::PopFont();
}

void no_session_panel(const platform::GuiFonts& fonts) {
    no_session_hint(fonts);
}

void release_widget_focus() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // Keyboard navigation is off, so only a text field can hold the keyboard.
    if (g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID) ImGui::ClearActiveID();
}

}  // namespace tarvo::tech
