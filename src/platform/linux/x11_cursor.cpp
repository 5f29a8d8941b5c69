#include "platform/linux/x11_cursor.hpp"

#include <algorithm>

#include "platform/linux/xcb_handles.hpp"

namespace tarvo::platform::x11 {

CursorImage read_cursor(xcb_connection_t* connection) {
    return CursorImage(
        xcb_xfixes_get_cursor_image_reply(connection, xcb_xfixes_get_cursor_image(connection), nullptr));
}

namespace {

bool touches(const xcb_xfixes_get_cursor_image_reply_t* cursor, const DesktopRect& rect) {
    if (!cursor) return false;
    const std::int64_t left = std::int64_t{cursor->x} - cursor->xhot;
    const std::int64_t top = std::int64_t{cursor->y} - cursor->yhot;
    return left < std::int64_t{rect.x} + rect.width && left + cursor->width > rect.x &&
           top < std::int64_t{rect.y} + rect.height && top + cursor->height > rect.y;
}

}  // namespace

bool cursor_differs(const xcb_xfixes_get_cursor_image_reply_t* a,
                    const xcb_xfixes_get_cursor_image_reply_t* b, const DesktopRect& rect) {
    if (!touches(a, rect) && !touches(b, rect)) return false;
    if (!a || !b) return true;
    return a->cursor_serial != b->cursor_serial || a->x != b->x || a->y != b->y || a->xhot != b->xhot ||
           a->yhot != b->yhot || a->width != b->width || a->height != b->height;
}

void blend_premultiplied(std::uint32_t source, std::uint8_t* pixel) {
    const std::uint32_t alpha = source >> 24;
    if (alpha == 0) return;
    const std::uint32_t keep = 255 - alpha;
    for (int channel = 0; channel < 3; ++channel) {  // B, G, R: the low bytes of ARGB
        std::uint32_t colour = std::min((source >> (8 * channel)) & 0xFF, alpha);
        pixel[channel] = static_cast<std::uint8_t>(colour + (pixel[channel] * keep + 127) / 255);
    }
}

void draw_cursor(const xcb_xfixes_get_cursor_image_reply_t* cursor, const DesktopRect& rect,
                 std::uint8_t* pixels) {
    if (!cursor) return;
    const std::uint32_t* image = xcb_xfixes_get_cursor_image_cursor_image(cursor);
    if (xcb_xfixes_get_cursor_image_cursor_image_length(cursor) < cursor->width * cursor->height) return;

    // The cursor's top-left corner relative to the grab, in 64-bit so no position overflows.
    const std::int64_t left = std::int64_t{cursor->x} - cursor->xhot - rect.x;
    const std::int64_t top = std::int64_t{cursor->y} - cursor->yhot - rect.y;
    const std::int64_t x_begin = std::max<std::int64_t>(0, -left);
    const std::int64_t x_end = std::min<std::int64_t>(cursor->width, std::int64_t{rect.width} - left);
    const std::int64_t y_begin = std::max<std::int64_t>(0, -top);
    const std::int64_t y_end = std::min<std::int64_t>(cursor->height, std::int64_t{rect.height} - top);
    for (std::int64_t cy = y_begin; cy < y_end; ++cy) {
        std::uint8_t* row = pixels + ((top + cy) * rect.width + left) * 4;
        for (std::int64_t cx = x_begin; cx < x_end; ++cx)
            blend_premultiplied(image[cy * cursor->width + cx], row + cx * 4);
    }
}

}  // namespace tarvo::platform::x11
