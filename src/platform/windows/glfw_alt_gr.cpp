#include <windows.h>

#include <array>

#include "platform/glfw/glfw_input.hpp"

namespace tarvo::platform {

// Windows sends AltGr as the right Alt key (GLFW drops the left Ctrl press that comes with it); it
// is AltGr exactly when the active layout gives some key a character with Ctrl+Alt held.
bool right_alt_is_alt_gr(int) {
    const HKL layout = GetKeyboardLayout(0);
    std::array<BYTE, 256> state{};
    state[VK_CONTROL] = state[VK_LCONTROL] = state[VK_MENU] = state[VK_RMENU] = 0x80;
    std::array<wchar_t, 8> out{};
    // Flag 4: leave the keyboard's dead-key state alone.
    constexpr UINT kKeepKeyboardState = 4;
    for (UINT vk = 0x30; vk <= 0xE2; ++vk) {
        const UINT scan = MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, layout);
        if (scan == 0) continue;
        const int n = ToUnicodeEx(vk, scan, state.data(), out.data(), static_cast<int>(out.size()),
                                  kKeepKeyboardState, layout);
        if (n > 0 && out[0] >= 0x20) return true;
    }
    return false;
}

}  // namespace tarvo::platform
