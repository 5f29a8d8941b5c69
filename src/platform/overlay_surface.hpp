#pragma once

// The annotation overlay's native window: transparent, above every other window, never focused,
// not in task lists, click-through, and left out of the client's own screen grabs while shown.
//
// Life cycle: made once by the overlay thread and used by that thread only. It starts hidden.
// Without a compositor a translucent window cannot blend; the back end then shows only the
// pixels that are at least half opaque, at full opacity, and says so through blends(), so that
// the picture can be drawn in opaque colours.

#include <cstdint>
#include <memory>
#include <span>

#include "platform/desktop_rect.hpp"

namespace tarvo::platform {

class OverlaySurface {
public:
    virtual ~OverlaySurface() = default;

    // Handles the window system's pending events for this window; never waits.
    virtual void pump() = 0;

    // Whether translucent pixels blend with what is below. It can change while the window is
    // shown (a compositor starting or stopping); the next picture presented follows it.
    virtual bool blends() const { return true; }

    // Moves the window over `rect` (desktop pixels) and shows it above all others.
    virtual void place(const DesktopRect& rect) = 0;

    virtual void hide() = 0;

    // Shows premultiplied pixels (bytes B, G, R, A) of rect.width x rect.height with `stride`
    // bytes per row at rect's desktop position. Failures are ignored.
    virtual void present(const DesktopRect& rect, std::span<const std::uint8_t> pixels,
                         std::size_t stride) = 0;
};

// Nothing when no window can be made (no display, no 32-bit visual).
std::unique_ptr<OverlaySurface> create_overlay_surface();

}  // namespace tarvo::platform
