// The system DPI: what GetDpiForSystem gives a DPI-aware process (the manifest makes Tarvo one).

#include <windows.h>

#include "platform/client_window_host.hpp"

namespace tarvo::platform {

unsigned system_dpi() {
    const UINT dpi = ::GetDpiForSystem();
    return dpi == 0 ? 96u : static_cast<unsigned>(dpi);
}

}  // namespace tarvo::platform
