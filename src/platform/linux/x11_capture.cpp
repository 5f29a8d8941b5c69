#include "platform/linux/x11_capture.hpp"

#include <xcb/xfixes.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/linux/capture_exclusion.hpp"
#include "platform/linux/x11_change_watch.hpp"
#include "platform/linux/x11_cursor.hpp"
#include "platform/linux/x11_root_background.hpp"
#include "platform/linux/x11_shm_image.hpp"
#include "platform/linux/x11_window_rebuild.hpp"
#include "platform/linux/xcb_handles.hpp"
#include "platform/overlay_footprint.hpp"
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
// a fixed value keeps it from looking like a change. One plain pass, which the compiler turns into
// vector code: spread over the worker pool it cost more in the workers' waiting than it saved.
void set_fourth_bytes(std::uint8_t* pixels, std::size_t count) {
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {  // two pixels a step
        std::uint64_t pair;
        std::memcpy(&pair, pixels + i * 4, 8);
        pair |= 0xFF000000FF000000u;
        std::memcpy(pixels + i * 4, &pair, 8);
    }
    if (i < count) pixels[i * 4 + 3] = 0xFF;
}

// `parts` clipped to `rect` and made relative to it; parts outside it are dropped.
std::vector<DesktopRect> parts_within(std::span<const DesktopRect> parts, const DesktopRect& rect) {
    std::vector<DesktopRect> within;
    for (const DesktopRect& part : parts) {
        const std::int64_t x0 = std::max<std::int64_t>(part.x, rect.x);
        const std::int64_t y0 = std::max<std::int64_t>(part.y, rect.y);
        const std::int64_t x1 =
            std::min<std::int64_t>(std::int64_t{part.x} + part.width, std::int64_t{rect.x} + rect.width);
        const std::int64_t y1 =
            std::min<std::int64_t>(std::int64_t{part.y} + part.height, std::int64_t{rect.y} + rect.height);
        if (x1 <= x0 || y1 <= y0) continue;
        within.push_back({static_cast<std::int32_t>(x0 - rect.x), static_cast<std::int32_t>(y0 - rect.y),
                          static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)});
    }
    return within;
}

// Where the cursor is drawn into a grab, in root coordinates; nothing for a null cursor.
DesktopRect cursor_outline(const xcb_xfixes_get_cursor_image_reply_t* cursor) {
    if (!cursor) return {};
    return {cursor->x - cursor->xhot, cursor->y - cursor->yhot, cursor->width, cursor->height};
}

class XcbScreenCapturer : public ScreenCapturer {
public:
    XcbScreenCapturer(XcbDisplay display, const DesktopRect& rect, GrabTransport transport,
                      std::shared_ptr<const OverlayFootprint> footprint)
        : display_(std::move(display)),
          connection_(display_.connection.get()),
          rect_(rect),
          transport_(transport),
          footprint_(std::move(footprint)) {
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
        if (watch_) watch_->rearm();
        // Its reply follows every event of what happened before it, so the check below sees them.
        CursorImage cursor = read_cursor(connection_);
        take_events(excluded);
        const std::vector<DesktopRect> expected_parts = repair_parts(excluded);
        if (last_ && watch_ && !watch_->changed() && excluded == last_excluded_ && expected_parts == parts_ &&
            !cursor_differs(cursor.get(), last_cursor_.get(), rect_)) {
            repeated_ = true;
            changes_ = std::vector<DesktopRect>();
            return last_;
        }
        repeated_ = false;
        // Outside the reported damage, the cursor and the parts rebuilt around the left-out window
        // (last time and now), the screen is as it was read last time. Under a compositor the
        // rebuild starts from the screen as a whole, so there everything counts as changed.
        std::optional<ChangedArea> area;
        if (watch_) {
            ChangedArea taken = watch_->take_changes();
            if (last_ && excluded == last_excluded_ && !last_composited_) {
                taken.add(cursor_outline(last_cursor_.get()));
                taken.add(cursor_outline(cursor.get()));
                // Where the rebuild no longer reaches, the screen is read again.
                if (expected_parts != parts_)
                    for (const DesktopRect& part : covered_) taken.add(part);
                area = std::move(taken);
            }
        }
        const std::vector<DesktopRect> previous_parts = parts_;
        last_.reset();
        if (excluded != 0) prepare_rebuild();
        // Where little changed, only that is read again: the rest of the buffer still holds the
        // last grab, fourth bytes set. Otherwise one read of the whole rectangle is cheaper.
        std::optional<std::vector<DesktopRect>> changes = area ? area->parts() : std::nullopt;
        bool in_parts = changes && covers_little(*changes);
        const auto read_whole = [&] {
            return read(display_.screen->root, static_cast<std::int16_t>(rect_.x),
                        static_cast<std::int16_t>(rect_.y));
        };
        std::uint8_t* pixels = in_parts ? read_parts(*changes) : read_whole();
        // Taken after the screen was read: the overlay names what it covers before it shows it.
        set_parts(repair_parts(excluded));
        if (in_parts && parts_ != expected_parts) {
            in_parts = false;  // the overlay changed meanwhile: what it left may not have been read
            pixels = read_whole();
        }
        last_composited_ = false;
        if (pixels && !parts_.empty()) repair(excluded, pixels);
        if (changes && !last_composited_) {
            // The rebuilt parts apart from the bands: the frame along both edges would span them.
            changes->insert(changes->end(), parts_.begin(), parts_.end());
            if (previous_parts != parts_)
                changes->insert(changes->end(), previous_parts.begin(), previous_parts.end());
        } else {
            changes.reset();
        }
        take_events(excluded);
        if (!pixels) return std::nullopt;
        if (!in_parts) {
            set_fourth_bytes(pixels, std::size_t{rect_.width} * rect_.height);
        } else {
            for (const DesktopRect& part : parts_)  // what the rebuild copied in
                for (std::uint32_t y = 0; y < part.height; ++y)
                    set_fourth_bytes(pixels + ((part.y + y) * std::size_t{rect_.width} + part.x) * 4,
                                     part.width);
        }
        draw_cursor(cursor.get(), rect_, pixels);
        last_cursor_ = std::move(cursor);
        last_excluded_ = excluded;
        changes_ = std::move(changes);
        last_ = std::span<const std::uint8_t>(pixels, std::size_t{rect_.width} * rect_.height * 4);
        return last_;
    }

    bool last_grab_repeated() const override { return repeated_; }

    std::optional<std::span<const DesktopRect>> last_grab_changes() const override {
        if (!changes_) return std::nullopt;
        return std::span<const DesktopRect>(*changes_);
    }

    bool usable() const { return shm_ || !plain_.empty(); }

private:
    // Redirecting makes the server copy what is on screen into each window's new pixmap, and that
    // copy must not hold the left-out window: the redirection starts as soon as a window is named.
    void prepare_rebuild() {
        if (rebuild_ || rebuild_failed_) return;
        rebuild_ = WindowRebuild::create(connection_, display_.screen, rect_);
        rebuild_failed_ = !rebuild_;
    }

    // The parts of the rectangle that the overlay may cover, relative to it: what its footprint
    // names, or without one, the whole left-out window while it is viewable.
    std::vector<DesktopRect> repair_parts(xcb_window_t excluded) {
        if (footprint_) return parts_within(footprint_->rects(), rect_);
        if (excluded == 0) return {};
        const std::optional<DesktopRect> outline = viewable_outline(excluded);
        if (!outline) return {};
        return parts_within(std::span(&*outline, 1), rect_);
    }

    void set_parts(std::vector<DesktopRect> parts) {
        parts_ = std::move(parts);
        covered_.clear();
        for (const DesktopRect& part : parts_)
            covered_.push_back({part.x + rect_.x, part.y + rect_.y, part.width, part.height});
        if (parts_.empty() && background_) background_->show({});
    }

    // Rebuilds the parts from the other windows and the root's background, over the grab.
    void repair(xcb_window_t excluded, std::uint8_t* pixels) {
        prepare_rebuild();
        if (!rebuild_) return;
        if (!background_ && !background_failed_) {
            background_ = RootBackground::create(connection_, display_.screen, rect_);
            background_failed_ = !background_;
        }
        // A compositor shows the root's background as it chooses and fills a new window's pixmap
        // from the screen; there the window would copy the overlay, so the rebuild paints the root
        // as the compositor shows it instead.
        const bool composited = compositor_running();
        last_composited_ = composited;
        if (background_)
            background_->show(composited ? std::span<const DesktopRect>() : parts_,
                              !watch_ || watch_->take_root_repaint());
        const std::span<const std::uint8_t> screen(
            pixels, composited ? std::size_t{rect_.width} * rect_.height * 4 : 0);
        const xcb_pixmap_t composed = rebuild_->compose(excluded, parts_, screen);
        if (background_ && !composited && rebuild_->lowest_window() != background_->window())
            background_->lower();
        const std::size_t stride = std::size_t{rect_.width} * 4;
        for (const DesktopRect& part : parts_) {
            const std::uint8_t* source = read_part(composed, part);
            if (!source) continue;
            const std::size_t row = std::size_t{part.width} * 4;
            for (std::uint32_t y = 0; y < part.height; ++y)
                std::memcpy(pixels + (part.y + y) * stride + std::size_t(part.x) * 4, source + y * row, row);
        }
    }

    bool compositor_running() {
        if (compositor_atom_ == XCB_ATOM_NONE) {
            int number = 0;
            for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
                 it.rem > 0 && it.data->root != display_.screen->root; xcb_screen_next(&it))
                ++number;
            compositor_atom_ = intern_atom(connection_, ("_NET_WM_CM_S" + std::to_string(number)).c_str());
        }
        XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, compositor_atom_), nullptr));
        return owner && owner->owner != XCB_NONE;
    }

    // One part of the composed pixmap, rows packed; null when it could not be read.
    const std::uint8_t* read_part(xcb_drawable_t drawable, const DesktopRect& part) {
        const auto width = static_cast<std::uint16_t>(part.width);
        const auto height = static_cast<std::uint16_t>(part.height);
        const auto x = static_cast<std::int16_t>(part.x);
        const auto y = static_cast<std::int16_t>(part.y);
        if (shm_ && !scratch_)
            scratch_ = ShmImage::create(connection_, std::size_t{rect_.width} * rect_.height * 4);
        if (scratch_) return scratch_->read(drawable, x, y, width, height) ? scratch_->data() : nullptr;
        part_image_.reset(xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, width, height, ~0u),
            nullptr));
        if (!part_image_ || static_cast<std::size_t>(xcb_get_image_data_length(part_image_.get())) !=
                                std::size_t{width} * height * 4)
            return nullptr;
        return xcb_get_image_data(part_image_.get());
    }

    // Where the window lies on the screen, border included; nothing unless it is viewable.
    std::optional<DesktopRect> viewable_outline(xcb_window_t window) {
        auto attributes_cookie = xcb_get_window_attributes(connection_, window);
        auto geometry_cookie = xcb_get_geometry(connection_, window);
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection_, attributes_cookie, nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection_, geometry_cookie, nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry) return std::nullopt;
        return DesktopRect{geometry->x, geometry->y,
                           std::uint32_t{geometry->width} + 2u * geometry->border_width,
                           std::uint32_t{geometry->height} + 2u * geometry->border_width};
    }

    bool covers_little(std::span<const DesktopRect> parts) const {
        std::uint64_t area = 0;
        for (const DesktopRect& part : parts) area += std::uint64_t{part.width} * part.height;
        return area * 2 <= std::uint64_t{rect_.width} * rect_.height;
    }

    // Reads the parts (relative to the rectangle, in bands top to bottom) into the buffer of the
    // last grab, fourth bytes set; bands of the same columns one under another are read at once.
    std::uint8_t* read_parts(std::span<const DesktopRect> parts) {
        std::uint8_t* frame = shm_ ? shm_->data() : plain_.data();
        const std::size_t stride = std::size_t{rect_.width} * 4;
        for (std::size_t i = 0; i < parts.size();) {
            DesktopRect part = parts[i];
            for (++i; i < parts.size() && parts[i].x == part.x && parts[i].width == part.width &&
                      parts[i].y == part.y + static_cast<std::int32_t>(part.height);
                 ++i)
                part.height += parts[i].height;
            const std::uint8_t* source = read_part(
                display_.screen->root, {part.x + rect_.x, part.y + rect_.y, part.width, part.height});
            if (!source) return nullptr;
            const std::size_t row = std::size_t{part.width} * 4;
            for (std::uint32_t y = 0; y < part.height; ++y) {
                std::uint8_t* target = frame + (part.y + y) * stride + std::size_t(part.x) * 4;
                std::memcpy(target, source + y * row, row);
                set_fourth_bytes(target, part.width);
            }
        }
        return frame;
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
        const LeftOut left_out{excluded, background_ ? background_->window() : 0, covered_};
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
            if (watch_) watch_->take(*event, left_out);
        }
    }

    XcbDisplay display_;  // first: outlives the server-side objects below
    xcb_connection_t* connection_;
    DesktopRect rect_;
    GrabTransport transport_;
    std::shared_ptr<const OverlayFootprint> footprint_;
    std::unique_ptr<ShmImage> shm_;
    std::unique_ptr<ShmImage> scratch_;  // one rebuilt part at a time
    XcbReply<xcb_get_image_reply_t> part_image_;
    std::vector<std::uint8_t> plain_;
    std::unique_ptr<WindowRebuild> rebuild_;
    bool rebuild_failed_ = false;
    std::unique_ptr<RootBackground> background_;
    bool background_failed_ = false;
    xcb_atom_t compositor_atom_ = XCB_ATOM_NONE;
    std::unique_ptr<ChangeWatch> watch_;  // null without DAMAGE: every grab is read afresh
    std::vector<DesktopRect> parts_;      // rebuilt in the last fresh grab, relative to rect_
    std::vector<DesktopRect> covered_;    // the same in root coordinates
    // The last fresh grab, returned again while nothing it shows has changed.
    std::optional<std::span<const std::uint8_t>> last_;
    bool repeated_ = false;                            // the last grab handed back last_ unchanged
    bool last_composited_ = false;                     // the last rebuild found a compositor
    std::optional<std::vector<DesktopRect>> changes_;  // where last_ may differ from the grab before
    CursorImage last_cursor_;
    xcb_window_t last_excluded_ = 0;
};

}  // namespace

std::unique_ptr<ScreenCapturer> create_x11_capturer(const DesktopRect& rect, GrabTransport transport,
                                                    std::shared_ptr<const OverlayFootprint> footprint) {
    if (!fits_x_geometry(rect)) return nullptr;
    XcbDisplay display = connect_default_display();
    if (!display.connection || !has_grab_layout(xcb_get_setup(display.connection.get()), display.screen))
        return nullptr;
    // XFixes must be told which version we speak before its first request (the cursor image).
    xcb_connection_t* connection = display.connection.get();
    XcbReply<xcb_xfixes_query_version_reply_t> xfixes(
        xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 4, 0), nullptr));
    if (!xfixes) return nullptr;
    auto capturer =
        std::make_unique<XcbScreenCapturer>(std::move(display), rect, transport, std::move(footprint));
    if (!capturer->usable()) return nullptr;
    return capturer;
}

}  // namespace x11

std::unique_ptr<ScreenCapturer> create_screen_capturer(const DesktopRect& rect,
                                                       std::shared_ptr<const OverlayFootprint> footprint) {
    return x11::create_x11_capturer(rect, x11::GrabTransport::SharedMemoryIfAvailable, std::move(footprint));
}

}  // namespace tarvo::platform
