#pragma once

// The picture of one screen rectangle rebuilt from the top-level windows' own pixmaps, with one
// window left out. Whatever is mapped is in the frame buffer, so leaving a window out of a grab
// of the root needs this: every child of the root is redirected (automatically, so the screen
// looks as before) and each grab composes the root background and the other viewable windows,
// bottom to top, into a pixmap of the rectangle's size.

#include <xcb/render.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <memory>
#include <span>
#include <vector>

#include "platform/capture.hpp"
#include "platform/linux/xcb_handles.hpp"

namespace tarvo::platform::x11 {

class WindowRebuild {
public:
    // Null when the server lacks Composite 0.2, Render or XFixes 2, or refuses the redirection.
    static std::unique_ptr<WindowRebuild> create(xcb_connection_t* connection, const xcb_screen_t* screen,
                                                 const DesktopRect& rect);
    ~WindowRebuild();
    WindowRebuild(const WindowRebuild&) = delete;
    WindowRebuild& operator=(const WindowRebuild&) = delete;

    // Composes `parts` of the rectangle (relative to it) without `left_out` and returns the
    // pixmap that holds them, at (0, 0); the rest of the pixmap is left as it was. The bare root
    // is the announced wallpaper, else the colour that `screen` (the rectangle as grabbed, or
    // empty for black) shows where nothing covers the root. Windows that vanish meanwhile only
    // leave errors on the connection, which the caller drains.
    xcb_pixmap_t compose(xcb_window_t left_out, std::span<const DesktopRect> parts,
                         std::span<const std::uint8_t> screen);

    // The lowest viewable child of the root seen by the last compose; 0 for none.
    xcb_window_t lowest_window() const { return lowest_; }

private:
    struct Window {
        xcb_window_t id;
        xcb_visualid_t visual;
        std::int16_t x, y;  // outer corner, relative to the rectangle
        std::uint16_t outer_width, outer_height;
        std::uint16_t border;
    };

    WindowRebuild(xcb_connection_t* connection, const xcb_screen_t* screen, const DesktopRect& rect,
                  XcbReply<xcb_render_query_pict_formats_reply_t> formats, xcb_atom_t root_pixmap_atom);
    void paint_background(xcb_xfixes_region_t parts, std::uint32_t fill);
    std::vector<Window> visible_windows(xcb_window_t left_out);
    std::uint32_t bare_root_colour(std::span<const Window> windows, std::span<const DesktopRect> parts,
                                   std::span<const std::uint8_t> screen) const;
    void paint_window(const Window& window, xcb_xfixes_region_t parts);

    xcb_connection_t* connection_;
    const xcb_screen_t* screen_;
    DesktopRect rect_;
    XcbReply<xcb_render_query_pict_formats_reply_t> formats_;
    xcb_render_pictformat_t root_format_ = 0;
    xcb_atom_t root_pixmap_atom_;
    xcb_pixmap_t target_ = 0;
    xcb_render_picture_t target_picture_ = 0;
    xcb_xfixes_region_t parts_ = 0;  // the parts being composed
    xcb_xfixes_region_t clip_ = 0;   // one window's shape within them
    xcb_window_t lowest_ = 0;
};

}  // namespace tarvo::platform::x11
