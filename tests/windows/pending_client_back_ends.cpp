// Stand-ins for the client's Windows back ends that these tests do not exercise (client window,
// overlay surface), so that a test can link the client's library. Nothing here is called by the
// tests that link it.

#include <cstdlib>

#include "platform/client_window_host.hpp"
#include "platform/overlay_surface.hpp"

namespace tarvo::platform {

std::unique_ptr<ClientWindowHost> create_client_window_host(const WindowDescription&) { std::abort(); }
std::unique_ptr<OverlaySurface> create_overlay_surface() { std::abort(); }

}  // namespace tarvo::platform
