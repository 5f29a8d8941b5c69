// Until the Windows clipboard and file chooser are in this build, both behave as without a desktop
// session: nothing to read, nothing written, no dialog.

#include "platform/clipboard.hpp"
#include "platform/dialogs.hpp"

namespace tarvo::platform {

std::optional<std::string> read_clipboard_text() { return std::nullopt; }
bool write_clipboard_text(std::string_view) { return false; }
std::optional<std::uint64_t> clipboard_change_counter() { return std::nullopt; }

bool ask_yes_no(const std::string&, const std::string&) { return false; }
std::vector<std::filesystem::path> choose_files(const std::string&, bool) { return {}; }

}  // namespace tarvo::platform
