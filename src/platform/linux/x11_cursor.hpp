#pragma once

// The mouse cursor drawn into a grab: XFixes gives its ARGB image, hotspot and position.

#include <xcb/xfixes.h>

#include <cstdint>

#include "platform/capture.hpp"

namespace tarvo::platform::x11 {

// Asked before the grab and drawn after it, so the two round trips overlap.
xcb_xfixes_get_cursor_image_cookie_t request_cursor(xcb_connection_t* connection);

// Blends the cursor over `pixels` (the grab of `rect`) with its hotspot at the pointer; a cursor
// outside the rectangle is cut off. Nothing is drawn when the cursor cannot be read.
void draw_cursor(xcb_connection_t* connection, xcb_xfixes_get_cursor_image_cookie_t cookie,
                 const DesktopRect& rect, std::uint8_t* pixels);

// Premultiplied ARGB `source` over one B, G, R, X pixel; colours above alpha are clamped.
void blend_premultiplied(std::uint32_t source, std::uint8_t* pixel);

}  // namespace tarvo::platform::x11
