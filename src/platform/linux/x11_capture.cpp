#include "platform/linux/x11_capture.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <xcb/xfixes.h>

#include <cstring>
#include <limits>
#include <vector>

#include "platform/linux/capture_exclusion.hpp"
#include "platform/linux/x11_change_watch.hpp"
#include "platform/linux/x11_cursor.hpp"
#include "platform/linux/x11_shm_image.hpp"
#include "platform/linux/x11_window_rebuild.hpp"
#include "platform/linux/xcb_handles.hpp"
#include "tbb_threads.hpp"

namespace tarvo::platform {
namespace x11 {
namespace {

// The grab layout needs 32-bit little-endian pixels with rows of exactly width x 4 bytes and
// blue in the low byte: what 24- and 32-bit TrueColor servers use.
bool has_grab_layout(const xcb_setup_t* setup, const xcb_screen_t* screen) {
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool format_ok = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it))
        if (it.data->depth == screen->root_depth)
            format_ok = it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    if (!format_ok) return false;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0; xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == screen->root_visual)
                return visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                       visuals.data->red_mask == 0xFF0000 && visuals.data->green_mask == 0xFF00 &&
                       visuals.data->blue_mask == 0xFF;
    return false;
}

bool fits_x_geometry(const DesktopRect& rect) {
    using Limits16 = std::numeric_limits<std::int16_t>;
    return rect.width >= 1 && rect.height >= 1 && rect.width <= 0xFFFF && rect.height <= 0xFFFF &&
           rect.x >= Limits16::min() && rect.x <= Limits16::max() && rect.y >= Limits16::min() &&
           rect.y <= Limits16::max();
}

// The fourth byte is whatever the server left there (padding, or alpha from a composed window);
// a fixed value keeps it from looking like a change. This is the first read of the grabbed
// pixels, so it runs in slices on the worker pool rather than at one core's memory bandwidth.
void set_fourth_bytes(std::uint8_t* pixels, std::size_t count) {
    constexpr std::size_t slice = 128 * 1024;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, slice), [pixels](const auto& range) {
        for (std::size_t i = range.begin(); i < range.end(); ++i) {
            std::uint32_t pixel;
            std::memcpy(&pixel, pixels + i * 4, 4);
            pixel |= 0xFF000000u;
            std::memcpy(pixels + i * 4, &pixel, 4);
        }
    });
}

class XcbScreenCapturer : public ScreenCapturer {
public:
    XcbScreenCapturer(XcbDisplay display, const DesktopRect& rect, GrabTransport transport)
        : display_(std::move(display)), connection_(display_.connection.get()), rect_(rect) {
        const std::size_t bytes = std::size_t{rect.width} * rect.height * 4;
        if (transport == GrabTransport::SharedMemoryIfAvailable) shm_ = ShmImage::create(connection_, bytes);
        if (!shm_) plain_.resize(bytes);
        // Redirected from the start when a window is already named: a capturer that replaces
        // another for a new monitor is made before the old one goes, so the windows stay
        // redirected throughout and are not copied afresh from a screen that shows the overlay.
        if (capture_excluded_window() != 0) prepare_rebuild();
        watch_ = ChangeWatch::create(connection_, display_.screen, rect);
    }

    const DesktopRect& rect() const override { return rect_; }

    std::optional<std::span<const std::uint8_t>> grab() override {
        if (xcb_connection_has_error(connection_)) return std::nullopt;
        const xcb_window_t excluded = static_cast<xcb_window_t>(capture_excluded_window());
        // Its reply follows every event of what happened before it, so the check below sees them.
        CursorImage cursor = read_cursor(connection_);
        take_events(excluded);
        if (last_ && watch_ && !watch_->changed() && excluded == last_excluded_ &&
            !cursor_differs(cursor.get(), last_cursor_.get(), rect_)) {
            repeated_ = true;
            return last_;
        }
        repeated_ = false;
        last_.reset();
        if (watch_) watch_->rearm();
        auto [source, x, y] = grab_source(excluded);
        std::uint8_t* pixels = read(source, x, y);
        take_events(excluded);
        if (!pixels) return std::nullopt;
        set_fourth_bytes(pixels, std::size_t{rect_.width} * rect_.height);
        draw_cursor(cursor.get(), rect_, pixels);
        last_cursor_ = std::move(cursor);
        last_excluded_ = excluded;
        last_ = std::span<const std::uint8_t>(pixels, std::size_t{rect_.width} * rect_.height * 4);
        return last_;
    }

    bool last_grab_repeated() const override { return repeated_; }

    bool usable() const { return shm_ || !plain_.empty(); }

private:
    struct Source {
        xcb_drawable_t drawable;
        std::int16_t x, y;
    };

    // Redirecting makes the server copy what is on screen into each window's new pixmap, and that
    // copy must not hold the left-out window: the redirection starts as soon as a window is named.
    void prepare_rebuild() {
        if (rebuild_ || rebuild_failed_) return;
        rebuild_ = WindowRebuild::create(connection_, display_.screen, rect_);
        rebuild_failed_ = !rebuild_;
    }

    // The root itself, unless a window must be left out and is on screen.
    Source grab_source(xcb_window_t excluded) {
        covered_.reset();
        if (excluded == 0) return root_source();
        prepare_rebuild();
        if (!rebuild_) return root_source();
        covered_ = viewable_outline(excluded);
        if (covered_) return {rebuild_->compose(excluded), 0, 0};
        return root_source();
    }

    Source root_source() const {
        return {display_.screen->root, static_cast<std::int16_t>(rect_.x),
                static_cast<std::int16_t>(rect_.y)};
    }

    // Where the window lies on the screen, border included; nothing unless it is viewable.
    std::optional<DesktopRect> viewable_outline(xcb_window_t window) {
        auto attributes_cookie = xcb_get_window_attributes(connection_, window);
        auto geometry_cookie = xcb_get_geometry(connection_, window);
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection_, attributes_cookie, nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection_, geometry_cookie, nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry) return std::nullopt;
        return DesktopRect{geometry->x, geometry->y, std::uint32_t{geometry->width} + 2u * geometry->border_width,
                           std::uint32_t{geometry->height} + 2u * geometry->border_width};
    }

    std::uint8_t* read(xcb_drawable_t drawable, std::int16_t x, std::int16_t y) {
        const auto width = static_cast<std::uint16_t>(rect_.width);
        const auto height = static_cast<std::uint16_t>(rect_.height);
        if (shm_) return shm_->read(drawable, x, y, width, height) ? shm_->data() : nullptr;

        XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, width, height, ~0u),
            nullptr));
        if (!image || static_cast<std::size_t>(xcb_get_image_data_length(image.get())) != plain_.size())
            return nullptr;
        std::memcpy(plain_.data(), xcb_get_image_data(image.get()), plain_.size());
        return plain_.data();
    }

    // The change watch's events, and errors of requests without replies (a window that vanished
    // during a rebuild leaves some). Nothing else arrives on this connection.
    void take_events(xcb_window_t excluded) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if (watch_) watch_->take(*event, excluded, covered_);
            std::free(event);
        }
    }

    XcbDisplay display_;  // first: outlives the server-side objects below
    xcb_connection_t* connection_;
    DesktopRect rect_;
    std::unique_ptr<ShmImage> shm_;
    std::vector<std::uint8_t> plain_;
    std::unique_ptr<WindowRebuild> rebuild_;
    bool rebuild_failed_ = false;
    std::unique_ptr<ChangeWatch> watch_;  // null without DAMAGE: every grab is read afresh
    std::optional<DesktopRect> covered_;   // the left-out window's outline in the last rebuild
    // The last fresh grab, returned again while nothing it shows has changed.
    std::optional<std::span<const std::uint8_t>> last_;
    bool repeated_ = false;  // the last grab handed back last_ unchanged
    CursorImage last_cursor_;
    xcb_window_t last_excluded_ = 0;
};

}  // namespace

std::unique_ptr<ScreenCapturer> create_x11_capturer(const DesktopRect& rect, GrabTransport transport) {
    if (!fits_x_geometry(rect)) return nullptr;
    XcbDisplay display = connect_default_display();
    if (!display.connection || !has_grab_layout(xcb_get_setup(display.connection.get()), display.screen))
        return nullptr;
    // XFixes must be told which version we speak before its first request (the cursor image).
    xcb_connection_t* connection = display.connection.get();
    XcbReply<xcb_xfixes_query_version_reply_t> xfixes(
        xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 4, 0), nullptr));
    if (!xfixes) return nullptr;
    auto capturer = std::make_unique<XcbScreenCapturer>(std::move(display), rect, transport);
    if (!capturer->usable()) return nullptr;
    return capturer;
}

}  // namespace x11

std::unique_ptr<ScreenCapturer> create_screen_capturer(const DesktopRect& rect) {
    return x11::create_x11_capturer(rect, x11::GrabTransport::SharedMemoryIfAvailable);
}

}  // namespace tarvo::platform
