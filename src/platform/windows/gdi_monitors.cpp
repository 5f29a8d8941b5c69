#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string_view>

#include "platform/capture.hpp"
#include "platform/windows/wide_text.hpp"

namespace tarvo::platform {
namespace windows {

// Adds at most one monitor to the list that `data` points at; never stops the enumeration.
BOOL CALLBACK monitor_enum_proc(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (!::GetMonitorInfoW(monitor, &info)) return TRUE;
    // Up to the first NUL, or all of it when there is none.
    std::wstring_view device(info.szDevice, std::size(info.szDevice));
    device = device.substr(0, device.find(L'\0'));
    auto& list = *reinterpret_cast<std::vector<DisplayMonitor>*>(data);
    list.push_back(DisplayMonitor{
        .device_name = to_utf8(device),
        .left = info.rcMonitor.left,
        .top = info.rcMonitor.top,
        .right = info.rcMonitor.right,
        .bottom = info.rcMonitor.bottom,
        .primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0,
    });
    return TRUE;
}

}  // namespace windows

std::vector<DisplayMonitor> enumerate_monitors() {
    std::vector<DisplayMonitor> monitors;
    ::EnumDisplayMonitors(nullptr, nullptr, windows::monitor_enum_proc, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

}  // namespace tarvo::platform
