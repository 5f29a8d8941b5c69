#pragma once

// A plain X client (over XCB) for tests and benchmarks that need known pictures on a display:
// makes windows, fills them with pixels, moves the pointer, reads the cursor.

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace tarvo::test {

class XPainter {
public:
    using Bgr = std::array<std::uint8_t, 3>;

    XPainter();  // $DISPLAY
    ~XPainter();
    XPainter(const XPainter&) = delete;
    XPainter& operator=(const XPainter&) = delete;

    // Background None, so that the server never clears what was painted (the painter does not
    // answer Expose); a blue border when `border` is set.
    xcb_window_t window(std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h,
                        bool override_redirect, std::uint16_t border = 0);
    void map(xcb_window_t id);
    void unmap(xcb_window_t id);
    void paint(xcb_window_t id, std::uint16_t w, std::uint16_t h,
               const std::function<Bgr(int x, int y)>& colour);
    // `pixels` as B, G, R, X rows of w x 4 bytes.
    void put(xcb_window_t id, std::uint16_t w, std::uint16_t h, const std::vector<std::uint8_t>& pixels);
    void warp_pointer(std::int16_t x, std::int16_t y);

    struct Cursor {
        std::int32_t left, top;  // the image's top-left corner on the screen
        std::uint16_t width, height;
        std::vector<std::uint32_t> argb;
    };
    Cursor cursor();

private:
    void sync();

    xcb_connection_t* connection_;
    xcb_screen_t* screen_;
};

}  // namespace tarvo::test
