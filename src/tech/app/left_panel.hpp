#pragma once

// The window's fixed left panel: who the technician is, the connected clients with their session
// buttons, and the log. Also the central panel shown while no session is active.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui_host.hpp"
#include "tech/app/tech_app.hpp"
#include "tech/tech_state.hpp"

namespace tarvo::tech {

struct CardAction {
    enum class Kind { Connect, Disconnect };
    Kind kind;
    std::uint64_t connection_id;
};

void left_panel(TechApp& app, const platform::GuiFonts& fonts);

// What one card shows, copied from a ClientEntry under the TechState lock.
struct CardView {
    std::uint64_t connection_id = 0;
    std::string attendance_id;
    std::string names;  // "host - user"
    SessionStatus session_status = SessionStatus::Idle;
    bool repeated_id = false;  // another card shows the same attendance ID
};
CardView card_view(std::uint64_t connection_id, const ClientEntry& entry);

// The cards of every client in connection id order, those that share an attendance ID marked.
std::vector<CardView> card_views(const std::map<std::uint64_t, ClientEntry>& clients);

// Shown under an attendance ID that more than one card carries: the ID alone no longer tells
// which computer the card is.
inline constexpr std::string_view kRepeatedIdText = "ID repetido em outro cartão";

// One client's card; appends at most one action. Called with the TechState lock released.
void client_card(const CardView& card, std::vector<CardAction>& actions, const platform::GuiFonts& fonts);

// Carries out a frame's card actions in order, with the TechState lock released.
void carry_out_card_actions(TechApp& app, const std::vector<CardAction>& actions);

void show_log_rows(TechState& state, const platform::GuiFonts& fonts);

void no_session_panel(const platform::GuiFonts& fonts);
void no_session_hint(const platform::GuiFonts& fonts);

// Leaves no widget with the keyboard focus, so typed keys reach the screen view.
void release_widget_focus();

}  // namespace tarvo::tech
