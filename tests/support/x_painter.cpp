#include "support/x_painter.hpp"

#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>

namespace tarvo::test {

XPainter::XPainter() : connection_(xcb_connect(nullptr, nullptr)) {
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
}

XPainter::~XPainter() {
    xcb_disconnect(connection_);
}

xcb_window_t XPainter::window(std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h,
                              bool override_redirect, std::uint16_t border) {
    xcb_window_t id = xcb_generate_id(connection_);
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0x0000FF, override_redirect ? 1u : 0u};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, screen_->root, x, y, w, h, border,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    return id;
}

void XPainter::map(xcb_window_t id) {
    xcb_map_window(connection_, id);
    sync();
}

void XPainter::unmap(xcb_window_t id) {
    xcb_unmap_window(connection_, id);
    sync();
}

void XPainter::paint(xcb_window_t id, std::uint16_t w, std::uint16_t h,
                     const std::function<Bgr(int x, int y)>& colour) {
    std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Bgr c = colour(x, y);
            std::copy(c.begin(), c.end(), &pixels[(std::size_t(y) * w + x) * 4]);
        }
    put(id, w, h, pixels);
}

void XPainter::put(xcb_window_t id, std::uint16_t w, std::uint16_t h,
                   const std::vector<std::uint8_t>& pixels) {
    xcb_gcontext_t gc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc, id, 0, nullptr);
    // Strips of about 64 KiB fit any server's request size.
    const std::uint16_t strip = static_cast<std::uint16_t>(std::max(1, 16384 / std::max<int>(w, 1)));
    for (std::uint16_t y0 = 0; y0 < h; y0 += strip) {
        std::uint16_t rows = std::min<std::uint16_t>(strip, h - y0);
        xcb_put_image(
            connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, id, gc, w, rows, 0, static_cast<std::int16_t>(y0), 0, 24,
            static_cast<std::uint32_t>(std::size_t{w} * rows * 4), pixels.data() + std::size_t{y0} * w * 4);
    }
    xcb_free_gc(connection_, gc);
    sync();
}

void XPainter::warp_pointer(std::int16_t x, std::int16_t y) {
    xcb_warp_pointer(connection_, XCB_NONE, screen_->root, 0, 0, 0, 0, x, y);
    sync();
}

XPainter::Cursor XPainter::cursor() {
    std::free(
        xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 4, 0), nullptr));
    auto* reply =
        xcb_xfixes_get_cursor_image_reply(connection_, xcb_xfixes_get_cursor_image(connection_), nullptr);
    if (!reply) return {};
    Cursor c{reply->x - reply->xhot, reply->y - reply->yhot, reply->width, reply->height, {}};
    const std::uint32_t* image = xcb_xfixes_get_cursor_image_cursor_image(reply);
    c.argb.assign(image, image + std::size_t{reply->width} * reply->height);
    std::free(reply);
    return c;
}

void XPainter::sync() {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

}  // namespace tarvo::test
