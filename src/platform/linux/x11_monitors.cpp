// Monitors from RandR's monitor list (RandR 1.5), which also holds the logical monitors that
// `xrandr --setmonitor` defines.

#include <xcb/randr.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/capture.hpp"
#include "platform/linux/xcb_handles.hpp"
#include "utf8.hpp"

namespace tarvo::platform {
namespace {

using x11::XcbReply;

// Atom names are bytes; the wire wants UTF-8.
std::string utf8_name(const char* bytes, int length) {
    return to_utf8_lossy(std::string_view(bytes, static_cast<std::size_t>(std::max(length, 0))));
}

std::string atom_name(xcb_connection_t* connection, xcb_get_atom_name_cookie_t cookie) {
    XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(connection, cookie, nullptr));
    if (!reply) return {};
    return utf8_name(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

bool has_monitor_list(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!ext || !ext->present) return false;
    XcbReply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr));
    return version && (version->major_version > 1 || version->minor_version >= 5);
}

std::vector<DisplayMonitor> randr_monitors(xcb_connection_t* connection, xcb_window_t root) {
    XcbReply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
    if (!reply) return {};

    std::vector<xcb_randr_monitor_info_t> infos;
    std::vector<xcb_get_atom_name_cookie_t> names;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        infos.push_back(*it.data);
        names.push_back(xcb_get_atom_name(connection, it.data->name));  // all asked before any is read
    }
    std::vector<DisplayMonitor> monitors;
    monitors.reserve(infos.size());
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const xcb_randr_monitor_info_t& info = infos[i];
        monitors.push_back(DisplayMonitor{
            .device_name = atom_name(connection, names[i]),
            .left = info.x,
            .top = info.y,
            .right = info.x + info.width,
            .bottom = info.y + info.height,
            .primary = info.primary != 0,
        });
    }
    return monitors;
}

}  // namespace

std::vector<DisplayMonitor> enumerate_monitors() {
    x11::XcbDisplay display = x11::connect_default_display();
    if (!display.connection) return {};
    xcb_connection_t* connection = display.connection.get();

    if (!has_monitor_list(connection)) {
        // Without RandR's list the whole screen is the one monitor.
        return {DisplayMonitor{.device_name = "screen",
                               .right = display.screen->width_in_pixels,
                               .bottom = display.screen->height_in_pixels,
                               .primary = true}};
    }
    std::vector<DisplayMonitor> monitors = randr_monitors(connection, display.screen->root);
    // Windows always has exactly one primary monitor; RandR may mark none.
    bool any_primary = std::any_of(monitors.begin(), monitors.end(), [](auto& m) { return m.primary; });
    if (!any_primary && !monitors.empty()) monitors.front().primary = true;
    return monitors;
}

}  // namespace tarvo::platform
