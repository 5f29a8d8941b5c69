#include "platform/linux/x11_root_background.hpp"

#include <xcb/xfixes.h>

#include <algorithm>

#include "platform/linux/xcb_handles.hpp"

namespace tarvo::platform::x11 {
namespace {

std::vector<xcb_rectangle_t> x_rectangles(std::span<const DesktopRect> parts) {
    std::vector<xcb_rectangle_t> rectangles;
    for (const DesktopRect& part : parts)
        rectangles.push_back({static_cast<std::int16_t>(part.x), static_cast<std::int16_t>(part.y),
                              static_cast<std::uint16_t>(part.width),
                              static_cast<std::uint16_t>(part.height)});
    return rectangles;
}

void set_shape(xcb_connection_t* connection, xcb_window_t window, xcb_shape_kind_t kind,
               std::span<const DesktopRect> parts) {
    const std::vector<xcb_rectangle_t> rectangles = x_rectangles(parts);
    const xcb_xfixes_region_t region = xcb_generate_id(connection);
    xcb_xfixes_create_region(connection, region, static_cast<std::uint32_t>(rectangles.size()),
                             rectangles.data());
    xcb_xfixes_set_window_shape_region(connection, window, kind, 0, 0, region);
    xcb_xfixes_destroy_region(connection, region);
}

}  // namespace

std::unique_ptr<RootBackground> RootBackground::create(xcb_connection_t* connection,
                                                       const xcb_screen_t* screen, const DesktopRect& rect) {
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        connection,
        xcb_create_window_checked(
            connection, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(rect.x),
            static_cast<std::int16_t>(rect.y), static_cast<std::uint16_t>(rect.width),
            static_cast<std::uint16_t>(rect.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
            XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values)));
    if (error) return nullptr;
    // Pointer events go to the root as before.
    set_shape(connection, window, XCB_SHAPE_SK_INPUT, {});
    return std::unique_ptr<RootBackground>(new RootBackground(connection, window));
}

RootBackground::~RootBackground() {
    xcb_destroy_window(connection_, window_);
    xcb_flush(connection_);
}

void RootBackground::show(std::span<const DesktopRect> parts, bool repaint) {
    if (parts.empty()) {
        if (mapped_) xcb_unmap_window(connection_, window_);
        mapped_ = false;
        return;
    }
    if (!std::equal(parts.begin(), parts.end(), shape_.begin(), shape_.end())) {
        set_shape(connection_, window_, XCB_SHAPE_SK_BOUNDING, parts);
        shape_.assign(parts.begin(), parts.end());
        repaint = true;
    }
    if (!mapped_) {
        lower();
        xcb_map_window(connection_, window_);
        mapped_ = true;
        repaint = true;
    }
    // A background changed since the window was painted is not repainted by the server.
    if (repaint) xcb_clear_area(connection_, 0, window_, 0, 0, 0, 0);
}

void RootBackground::lower() {
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &below);
}

}  // namespace tarvo::platform::x11
