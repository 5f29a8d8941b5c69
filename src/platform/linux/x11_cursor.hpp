#pragma once

// The mouse cursor drawn into a grab: XFixes gives its ARGB image, hotspot and position.

#include <xcb/xfixes.h>

#include <cstdint>

#include "platform/capture.hpp"
#include "platform/linux/xcb_handles.hpp"

namespace tarvo::platform::x11 {

using CursorImage = XcbReply<xcb_xfixes_get_cursor_image_reply_t>;

// Null when the cursor cannot be read.
CursorImage read_cursor(xcb_connection_t* connection);

// Whether `a` and `b` would draw differently into a grab of `rect`: another image, or a move
// while either is inside. Null counts as a cursor drawn nowhere.
bool cursor_differs(const xcb_xfixes_get_cursor_image_reply_t* a,
                    const xcb_xfixes_get_cursor_image_reply_t* b, const DesktopRect& rect);

// Blends the cursor over `pixels` (the grab of `rect`) with its hotspot at the pointer; a cursor
// outside the rectangle is cut off. Nothing is drawn for a null or malformed cursor.
void draw_cursor(const xcb_xfixes_get_cursor_image_reply_t* cursor, const DesktopRect& rect,
                 std::uint8_t* pixels);

// Premultiplied ARGB `source` over one B, G, R, X pixel; colours above alpha are clamped.
void blend_premultiplied(std::uint32_t source, std::uint8_t* pixel);

}  // namespace tarvo::platform::x11
