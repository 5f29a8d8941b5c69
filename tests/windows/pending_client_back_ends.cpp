// Stand-ins for the client's Windows back ends that these tests do not exercise (dialogs,
// clipboard, client window, overlay surface), so that a test can link the client's library.
// Nothing here is called by the tests that link it.

#include <cstdlib>

#include "platform/client_window_host.hpp"
#include "platform/clipboard.hpp"
#include "platform/dialogs.hpp"
#include "platform/overlay_surface.hpp"

namespace tarvo::platform {

bool ask_yes_no(const std::string&, const std::string&) { std::abort(); }
std::vector<std::filesystem::path> choose_files(const std::string&, bool) { std::abort(); }
std::optional<std::uint64_t> clipboard_change_counter() { std::abort(); }
std::optional<std::string> read_clipboard_text() { std::abort(); }
bool write_clipboard_text(std::string_view) { std::abort(); }
std::unique_ptr<ClientWindowHost> create_client_window_host(const WindowDescription&) { std::abort(); }
std::unique_ptr<OverlaySurface> create_overlay_surface() { std::abort(); }

}  // namespace tarvo::platform
