#pragma once

// Driving the client's native windows: its two buttons, the consent question and the file chooser.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "support/x_probe.hpp"

namespace tarvo::test {

// The buttons sit where the client window's fixed layout puts them (at 96 DPI).
bool click_client_send_file(const std::string& display, const XWindowInfo& client_window);
bool click_client_end_session(const std::string& display, const XWindowInfo& client_window);

// Clicks "Encerrar sessão" until `ended(wait)` sees the end within `wait`, at most four times. The
// button turns enabled once the window has woken for the session's start, which may come after the
// session shows elsewhere: a click before that is not taken.
bool end_session_from_client(const std::string& display, const XWindowInfo& client_window,
                             const std::function<bool(std::chrono::milliseconds)>& ended);

// Focuses a dialog and waits (bounded) until it has drawn itself focused: it takes keys from then on.
bool focus_dialog(const std::string& display, const XWindowInfo& dialog);

// Answers a yes/no question (the default button is Yes) or refuses it.
bool answer_question(const std::string& display, const XWindowInfo& dialog, bool yes);

// Waits for a file chooser with this title and picks `file` in it by typing its path.
bool choose_file_in_dialog(const std::string& display, const std::string& title,
                           const std::filesystem::path& file,
                           std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Types `text` into a dialog's focused field and presses Return; true once the dialog has closed.
bool type_into_dialog(const std::string& display, const XWindowInfo& dialog, const std::string& text);

}  // namespace tarvo::test
