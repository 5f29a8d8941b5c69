/*
 * Turns the platform's monitor reports into the client's sorted list. Each report gets a cleaned
 * name and a size computed from its edges, then the whole list is sorted. The capture loop picks a
 * monitor by its position in this list, so the order is part of the contract.
 */
#include "client/capture/monitors.hpp"

#include <algorithm>
#include <cstdint>

namespace tarvo::client {
namespace {

constexpr std::string_view device_namespace_prefix = "\\\\.\\";

// A difference of two signed 32-bit edges, at least 1; computed wide so that no edge pair overflows.
std::uint32_t extent(std::int32_t low, std::int32_t high) {
    // Edges -1920 and 0 give 1920; equal or reversed edges give 1.
    std::int64_t size = std::int64_t{high} - std::int64_t{low};
    return static_cast<std::uint32_t>(std::max<std::int64_t>(size, 1));
}

}  // namespace

// Strips repeatedly, so a doubled prefix goes too; a name without one is returned unchanged.
std::string clean_device_name(std::string_view name) {
    while (name.starts_with(device_namespace_prefix)) name.remove_prefix(device_namespace_prefix.size());
    return std::string(name);
}

MonitorInfo monitor_info_from(const platform::DisplayMonitor& monitor) {
    return MonitorInfo{
        .name = clean_device_name(monitor.device_name),
        .x = monitor.left,
        .y = monitor.top,
        .width = extent(monitor.left, monitor.right),
        .height = extent(monitor.top, monitor.bottom),
        .primary = monitor.primary,
    };
}

platform::DesktopRect monitor_rect(const MonitorInfo& monitor) {
    return {monitor.x, monitor.y, monitor.width, monitor.height};
}

void sort_monitors(std::vector<MonitorInfo>& monitors) {
    std::stable_sort(monitors.begin(), monitors.end(), [](const MonitorInfo& a, const MonitorInfo& b) {
        // When exactly one of the two is primary it goes first, even if the other lies further
        // left, say at x = -1920.
        if (a.primary != b.primary) return a.primary;
        if (a.x != b.x) return a.x < b.x;
        return a.y < b.y;
    });
}

std::vector<MonitorInfo> list_monitors() {
    std::vector<MonitorInfo> monitors;
    for (const platform::DisplayMonitor& reported : platform::enumerate_monitors())
        monitors.push_back(monitor_info_from(reported));
    // Without a fixed order, the same monitors enumerated differently would look like a change to
    // the capture loop, which compares whole lists.
    sort_monitors(monitors);
    return monitors;
}

}  // namespace tarvo::client
