#pragma once

// The root window's own background (a plain colour or a picture set on the root, with or without
// a wallpaper property) as a window's pixmap that the rebuild can read. X has no request that
// returns a window's background, so a window whose background is its parent's (ParentRelative)
// is kept at the very bottom of the stack, shaped to the parts being rebuilt: where it shows on
// screen it looks exactly like the root it covers, and under redirection its pixmap holds the
// root's background there.

#include <xcb/xcb.h>

#include <memory>
#include <span>
#include <vector>

#include "platform/desktop_rect.hpp"

namespace tarvo::platform::x11 {

class RootBackground {
public:
    // Null when the server refuses the window. `rect` is the grabbed rectangle.
    static std::unique_ptr<RootBackground> create(xcb_connection_t* connection, const xcb_screen_t* screen,
                                                  const DesktopRect& rect);
    ~RootBackground();
    RootBackground(const RootBackground&) = delete;
    RootBackground& operator=(const RootBackground&) = delete;

    // Shows the window over `parts` (relative to the rectangle, not empty); hides it for no parts.
    // The root's current background is painted afresh when the window is mapped or reshaped, or
    // with `repaint` (the root's background may have changed): painting reports damage under the
    // whole window, which would count as a change of the screen in every grab.
    void show(std::span<const DesktopRect> parts, bool repaint = true);

    // Back to the bottom of the stack when another window went below it.
    void lower();

    xcb_window_t window() const { return window_; }

private:
    RootBackground(xcb_connection_t* connection, xcb_window_t window)
        : connection_(connection), window_(window) {}

    xcb_connection_t* connection_;
    xcb_window_t window_;
    std::vector<DesktopRect> shape_;
    bool mapped_ = false;
};

}  // namespace tarvo::platform::x11
