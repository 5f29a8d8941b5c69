#pragma once

// The technician's half of clipboard synchronisation: the watcher that sends the technician's new
// clipboard texts to the client in session, and the clipboard access of the connection tasks.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tech/tech_state.hpp"

namespace tarvo::tech {

std::optional<std::string> read_clipboard_text();
void write_clipboard_text(std::string_view text);  // errors are ignored

using ClipboardReader = std::function<std::optional<std::string>()>;

// One look at the clipboard: during a session, a text of 1 to 1,000,000 bytes that differs from
// TechState::last_clipboard becomes the new last text and is offered to the client in session.
void clipboard_watch_pass(TechState& state, const ClipboardReader& read);

// Every 600 ms, for ever, the first look 600 ms after the start.
[[noreturn]] void tech_clipboard_thread(TechStatePtr state);

}  // namespace tarvo::tech
