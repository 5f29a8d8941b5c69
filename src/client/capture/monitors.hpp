#pragma once

// The client's list of its monitors: primary first, then by x, then by y.

#include <string>
#include <string_view>
#include <vector>

#include "messages.hpp"
#include "platform/capture.hpp"

namespace tarvo::client {

// Enumerates afresh on every call and sorts; callers keep their own copy. Any thread.
std::vector<MonitorInfo> list_monitors();

// Stable: primary before the others, then x ascending, then y ascending.
void sort_monitors(std::vector<MonitorInfo>& monitors);

// The device name without its leading device-namespace prefixes ("\\.\DISPLAY1" is "DISPLAY1").
std::string clean_device_name(std::string_view name);

// A reported monitor as the client lists it: cleaned name, width and height at least 1.
MonitorInfo monitor_info_from(const platform::DisplayMonitor& monitor);

// The monitor's rectangle on the desktop, as a capturer reads it.
platform::DesktopRect monitor_rect(const MonitorInfo& monitor);

}  // namespace tarvo::client
