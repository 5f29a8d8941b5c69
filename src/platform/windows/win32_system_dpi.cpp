#include <windows.h>

#include "platform/client_window_host.hpp"

namespace tarvo::platform {

unsigned system_dpi() {
    const UINT dpi = ::GetDpiForSystem();
    return dpi == 0 ? 96 : dpi;
}

}  // namespace tarvo::platform
