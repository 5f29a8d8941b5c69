#include "platform/linux/x11_window_rebuild.hpp"

#include <xcb/composite.h>
#include <xcb/xcb_renderutil.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarvo::platform::x11 {
namespace {

bool extension_present(xcb_connection_t* connection, xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, extension);
    return data && data->present;
}

bool versions_suffice(xcb_connection_t* connection) {
    if (!extension_present(connection, &xcb_composite_id) || !extension_present(connection, &xcb_render_id) ||
        !extension_present(connection, &xcb_xfixes_id))
        return false;
    auto composite_cookie = xcb_composite_query_version(connection, 0, 4);
    auto render_cookie = xcb_render_query_version(connection, 0, 11);
    auto xfixes_cookie = xcb_xfixes_query_version(connection, 4, 0);
    XcbReply<xcb_composite_query_version_reply_t> composite(
        xcb_composite_query_version_reply(connection, composite_cookie, nullptr));
    XcbReply<xcb_render_query_version_reply_t> render(
        xcb_render_query_version_reply(connection, render_cookie, nullptr));
    XcbReply<xcb_xfixes_query_version_reply_t> xfixes(
        xcb_xfixes_query_version_reply(connection, xfixes_cookie, nullptr));
    return composite && (composite->major_version > 0 || composite->minor_version >= 2) && render && xfixes &&
           xfixes->major_version >= 2;
}

bool has_alpha(const xcb_render_query_pict_formats_reply_t* formats, xcb_render_pictformat_t id) {
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats); it.rem > 0;
         xcb_render_pictforminfo_next(&it))
        if (it.data->id == id) return it.data->direct.alpha_mask != 0;
    return false;
}

}  // namespace

std::unique_ptr<WindowRebuild> WindowRebuild::create(xcb_connection_t* connection, const xcb_screen_t* screen,
                                                     const DesktopRect& rect) {
    if (!versions_suffice(connection)) return nullptr;
    XcbReply<xcb_render_query_pict_formats_reply_t> formats(
        xcb_render_query_pict_formats_reply(connection, xcb_render_query_pict_formats(connection), nullptr));
    if (!formats) return nullptr;
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(connection, xcb_composite_redirect_subwindows_checked(
                                          connection, screen->root, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    if (error) return nullptr;
    xcb_atom_t root_pixmap_atom = intern_atom(connection, "_XROOTPMAP_ID");
    return std::unique_ptr<WindowRebuild>(
        new WindowRebuild(connection, screen, rect, std::move(formats), root_pixmap_atom));
}

WindowRebuild::WindowRebuild(xcb_connection_t* connection, const xcb_screen_t* screen,
                             const DesktopRect& rect, XcbReply<xcb_render_query_pict_formats_reply_t> formats,
                             xcb_atom_t root_pixmap_atom)
    : connection_(connection),
      screen_(screen),
      rect_(rect),
      formats_(std::move(formats)),
      root_pixmap_atom_(root_pixmap_atom) {
    const xcb_render_pictvisual_t* visual =
        xcb_render_util_find_visual_format(formats_.get(), screen->root_visual);
    root_format_ = visual ? visual->format : 0;
    target_ = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, screen->root_depth, target_, screen->root,
                      static_cast<std::uint16_t>(rect.width), static_cast<std::uint16_t>(rect.height));
    target_picture_ = xcb_generate_id(connection_);
    xcb_render_create_picture(connection_, target_picture_, target_, root_format_, 0, nullptr);
    parts_ = xcb_generate_id(connection_);
    xcb_xfixes_create_region(connection_, parts_, 0, nullptr);
    clip_ = xcb_generate_id(connection_);
    xcb_xfixes_create_region(connection_, clip_, 0, nullptr);
}

WindowRebuild::~WindowRebuild() {
    xcb_xfixes_destroy_region(connection_, clip_);
    xcb_xfixes_destroy_region(connection_, parts_);
    xcb_render_free_picture(connection_, target_picture_);
    xcb_free_pixmap(connection_, target_);
    // The redirection ends with the connection.
    xcb_flush(connection_);
}

void WindowRebuild::paint_background(xcb_xfixes_region_t parts, std::uint32_t fill) {
    xcb_xfixes_set_picture_clip_region(connection_, target_picture_, parts, 0, 0);
    const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(rect_.width),
                              static_cast<std::uint16_t>(rect_.height)};
    const auto channel = [fill](int shift) {
        return static_cast<std::uint16_t>(((fill >> shift) & 0xFF) * 0x101);
    };
    const xcb_render_color_t colour{channel(16), channel(8), channel(0), 0xFFFF};
    xcb_render_fill_rectangles(connection_, XCB_RENDER_PICT_OP_SRC, target_picture_, colour, 1, &all);

    // The desktop's wallpaper, where a desktop published one; the fill otherwise.
    XcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, screen_->root, root_pixmap_atom_, XCB_ATOM_PIXMAP, 0, 1), nullptr));
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) != 4) return;
    xcb_pixmap_t wallpaper = *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(property.get()));
    xcb_render_picture_t source = xcb_generate_id(connection_);
    xcb_render_create_picture(connection_, source, wallpaper, root_format_, 0, nullptr);
    xcb_render_composite(connection_, XCB_RENDER_PICT_OP_SRC, source, XCB_NONE, target_picture_,
                         static_cast<std::int16_t>(rect_.x), static_cast<std::int16_t>(rect_.y), 0, 0, 0, 0,
                         all.width, all.height);
    xcb_render_free_picture(connection_, source);
}

std::vector<WindowRebuild::Window> WindowRebuild::visible_windows(xcb_window_t left_out) {
    XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());

    // Every question first, then every answer: one round trip for all windows.
    std::vector<xcb_get_window_attributes_cookie_t> attributes(count);
    std::vector<xcb_get_geometry_cookie_t> geometries(count);
    for (int i = 0; i < count; ++i) {
        attributes[i] = xcb_get_window_attributes(connection_, children[i]);
        geometries[i] = xcb_get_geometry(connection_, children[i]);
    }
    std::vector<Window> windows;
    lowest_ = 0;
    for (int i = 0; i < count; ++i) {
        XcbReply<xcb_get_window_attributes_reply_t> attr(
            xcb_get_window_attributes_reply(connection_, attributes[i], nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection_, geometries[i], nullptr));
        if (!attr || !geometry || children[i] == left_out) continue;
        if (attr->map_state != XCB_MAP_STATE_VIEWABLE || attr->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        if (lowest_ == 0) lowest_ = children[i];
        const std::int64_t outer_width = std::int64_t{geometry->width} + 2 * geometry->border_width;
        const std::int64_t outer_height = std::int64_t{geometry->height} + 2 * geometry->border_width;
        const std::int64_t x = std::int64_t{geometry->x} - rect_.x;
        const std::int64_t y = std::int64_t{geometry->y} - rect_.y;
        if (x >= rect_.width || y >= rect_.height || x + outer_width <= 0 || y + outer_height <= 0) continue;
        windows.push_back(Window{children[i], attr->visual, static_cast<std::int16_t>(x),
                                 static_cast<std::int16_t>(y), static_cast<std::uint16_t>(outer_width),
                                 static_cast<std::uint16_t>(outer_height), geometry->border_width});
    }
    return windows;
}

void WindowRebuild::paint_window(const Window& window, xcb_xfixes_region_t parts) {
    const xcb_render_pictvisual_t* visual = xcb_render_util_find_visual_format(formats_.get(), window.visual);
    if (!visual) return;
    xcb_pixmap_t pixmap = xcb_generate_id(connection_);
    xcb_composite_name_window_pixmap(connection_, window.id, pixmap);
    xcb_render_picture_t source = xcb_generate_id(connection_);
    xcb_render_create_picture(connection_, source, pixmap, visual->format, 0, nullptr);

    // The window's shape, relative to its inner corner, within the parts clips what it paints.
    xcb_xfixes_region_t shape = xcb_generate_id(connection_);
    xcb_xfixes_create_region_from_window(connection_, shape, window.id, XCB_SHAPE_SK_BOUNDING);
    xcb_xfixes_translate_region(connection_, shape, static_cast<std::int16_t>(window.x + window.border),
                                static_cast<std::int16_t>(window.y + window.border));
    xcb_xfixes_intersect_region(connection_, shape, parts, clip_);
    xcb_xfixes_set_picture_clip_region(connection_, target_picture_, clip_, 0, 0);
    const std::uint8_t op =
        has_alpha(formats_.get(), visual->format) ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC;
    xcb_render_composite(connection_, op, source, XCB_NONE, target_picture_, 0, 0, 0, 0, window.x, window.y,
                         window.outer_width, window.outer_height);

    xcb_xfixes_destroy_region(connection_, shape);
    xcb_render_free_picture(connection_, source);
    xcb_free_pixmap(connection_, pixmap);
}

// A compositor paints the bare root in a colour of its own when no wallpaper is announced: the
// colour of a point of the screen that no window and no part covers, else black.
std::uint32_t WindowRebuild::bare_root_colour(std::span<const Window> windows,
                                              std::span<const DesktopRect> parts,
                                              std::span<const std::uint8_t> screen) const {
    const std::size_t stride = std::size_t{rect_.width} * 4;
    if (screen.size() != stride * rect_.height) return 0;
    const auto within = [](std::int64_t x, std::int64_t y, std::int64_t left, std::int64_t top,
                           std::int64_t width, std::int64_t height) {
        return x >= left && y >= top && x < left + width && y < top + height;
    };
    constexpr std::uint32_t step = 16;
    for (std::uint32_t y = step / 2; y < rect_.height; y += step)
        for (std::uint32_t x = step / 2; x < rect_.width; x += step) {
            const bool covered =
                std::any_of(
                    windows.begin(), windows.end(),
                    [&](const Window& w) { return within(x, y, w.x, w.y, w.outer_width, w.outer_height); }) ||
                std::any_of(parts.begin(), parts.end(),
                            [&](const DesktopRect& p) { return within(x, y, p.x, p.y, p.width, p.height); });
            if (covered) continue;
            std::uint32_t pixel;
            std::memcpy(&pixel, screen.data() + y * stride + std::size_t{x} * 4, 4);
            return pixel & 0xFFFFFF;
        }
    return 0;
}

xcb_pixmap_t WindowRebuild::compose(xcb_window_t left_out, std::span<const DesktopRect> parts,
                                    std::span<const std::uint8_t> screen) {
    std::vector<xcb_rectangle_t> rectangles;
    std::int64_t x0 = rect_.width, y0 = rect_.height, x1 = 0, y1 = 0;
    for (const DesktopRect& part : parts) {
        rectangles.push_back({static_cast<std::int16_t>(part.x), static_cast<std::int16_t>(part.y),
                              static_cast<std::uint16_t>(part.width),
                              static_cast<std::uint16_t>(part.height)});
        x0 = std::min<std::int64_t>(x0, part.x);
        y0 = std::min<std::int64_t>(y0, part.y);
        x1 = std::max<std::int64_t>(x1, std::int64_t{part.x} + part.width);
        y1 = std::max<std::int64_t>(y1, std::int64_t{part.y} + part.height);
    }
    xcb_xfixes_set_region(connection_, parts_, static_cast<std::uint32_t>(rectangles.size()),
                          rectangles.data());
    const std::vector<Window> windows = visible_windows(left_out);
    paint_background(parts_, bare_root_colour(windows, parts, screen));
    for (const Window& window : windows) {
        // Windows wholly outside the parts paint nothing there: they are not even named.
        if (window.x >= x1 || window.y >= y1 || window.x + window.outer_width <= x0 ||
            window.y + window.outer_height <= y0)
            continue;
        paint_window(window, parts_);
    }
    return target_;
}

}  // namespace tarvo::platform::x11
