#pragma once

// Where a render of the overlay can leave paint, so that the screen grab repairs only there: the
// frame band along the canvas's edges and one box per drawn shape, in canvas pixels.

#include <cstdint>
#include <span>
#include <vector>

#include "client/overlay/overlay_canvas.hpp"
#include "platform/desktop_rect.hpp"

namespace tarvo::client {

// Wide enough for the 4-pixel frame and its anti-aliased edge.
constexpr std::uint32_t kFrameBand = 6;

// Frame band first, then the shapes' boxes, each clipped to the canvas; many boxes become the one
// box around them all.
std::vector<platform::DesktopRect> overlay_footprint_rects(std::span<const VisibleShape> shapes,
                                                           std::uint32_t width, std::uint32_t height);

}  // namespace tarvo::client
