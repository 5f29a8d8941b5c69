#pragma once

// Native modal dialogs. Callable from any thread: when the GUI toolkit's loop runs on another
// thread the dialog is shown there and the caller waits for the answer; otherwise it runs on the
// calling thread.

#include <filesystem>
#include <string>
#include <vector>

namespace tarvo::platform {

// A yes/no question above other windows, Yes the default button. False when the user answers No,
// closes the dialog, or the dialog cannot be shown.
bool ask_yes_no(const std::string& caption, const std::string& text);

// A file-open dialog; empty when cancelled or when no dialog can be shown.
std::vector<std::filesystem::path> choose_files(const std::string& title, bool multiple);

}  // namespace tarvo::platform
