#include <windows.h>

#include "platform/client_window_host.hpp"
#include "platform/windows/gdi_handles.hpp"

namespace tarvo::platform {

// GetDpiForSystem came with Windows 10 1607: looked up at run time, with the screen DC's
// LOGPIXELSX (the same figure for a process that is DPI-aware) before it.
unsigned system_dpi() {
    using GetDpiForSystemFn = UINT(WINAPI*)();
    UINT dpi = 0;
    if (const HMODULE user32 = ::GetModuleHandleW(L"user32.dll")) {
        const auto get_dpi = reinterpret_cast<GetDpiForSystemFn>(
            reinterpret_cast<void (*)()>(::GetProcAddress(user32, "GetDpiForSystem")));
        if (get_dpi) dpi = get_dpi();
    }
    if (dpi == 0) {
        const windows::ScreenDc screen(::GetDC(nullptr));
        if (screen) dpi = static_cast<UINT>(::GetDeviceCaps(screen.get(), LOGPIXELSX));
    }
    return dpi == 0 ? 96 : dpi;
}

}  // namespace tarvo::platform
