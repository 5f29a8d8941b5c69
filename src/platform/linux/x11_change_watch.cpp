#include "platform/linux/x11_change_watch.hpp"

#include <xcb/xfixes.h>

#include <algorithm>

#include "platform/linux/xcb_handles.hpp"

namespace tarvo::platform::x11 {
namespace {

bool overlaps(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
              const DesktopRect& rect) {
    return x < std::int64_t{rect.x} + rect.width && x + width > rect.x &&
           y < std::int64_t{rect.y} + rect.height && y + height > rect.y;
}

bool inside(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
            const DesktopRect& rect) {
    return x >= rect.x && y >= rect.y && x + width <= std::int64_t{rect.x} + rect.width &&
           y + height <= std::int64_t{rect.y} + rect.height;
}

}  // namespace

ChangedArea::ChangedArea(const DesktopRect& rect)
    : rect_(rect), spans_((rect.height + band_rows - 1) / band_rows, {rect.width, 0}) {}

void ChangedArea::add(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
    const std::int64_t x0 = std::max<std::int64_t>(x - rect_.x, 0);
    const std::int64_t y0 = std::max<std::int64_t>(y - rect_.y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(x + width - rect_.x, rect_.width);
    const std::int64_t y1 = std::min<std::int64_t>(y + height - rect_.y, rect_.height);
    if (x1 <= x0 || y1 <= y0) return;
    for (std::int64_t band = y0 / band_rows; band <= (y1 - 1) / band_rows; ++band) {
        auto& [left, right] = spans_[static_cast<std::size_t>(band)];
        left = std::min(left, static_cast<std::uint32_t>(x0));
        right = std::max(right, static_cast<std::uint32_t>(x1));
    }
    any_ = true;
}

void ChangedArea::add(const ChangedArea& other) {
    anywhere_ = anywhere_ || other.anywhere_;
    any_ = any_ || other.any_;
    for (std::size_t band = 0; band < spans_.size() && band < other.spans_.size(); ++band) {
        spans_[band].first = std::min(spans_[band].first, other.spans_[band].first);
        spans_[band].second = std::max(spans_[band].second, other.spans_[band].second);
    }
}

void ChangedArea::clear() {
    std::fill(spans_.begin(), spans_.end(), std::pair{rect_.width, 0u});
    any_ = anywhere_ = false;
}

std::optional<std::vector<DesktopRect>> ChangedArea::parts() const {
    if (anywhere_) return std::nullopt;
    std::vector<DesktopRect> parts;
    for (std::size_t band = 0; band < spans_.size(); ++band) {
        const auto [left, right] = spans_[band];
        if (left >= right) continue;
        const std::uint32_t top = static_cast<std::uint32_t>(band) * band_rows;
        parts.push_back({static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), right - left,
                         std::min(band_rows, rect_.height - top)});
    }
    return parts;
}

std::unique_ptr<ChangeWatch> ChangeWatch::create(xcb_connection_t* connection, const xcb_screen_t* screen,
                                                 const DesktopRect& rect) {
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection, &xcb_damage_id);
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!damage || !damage->present || !xfixes || !xfixes->present) return nullptr;
    XcbReply<xcb_damage_query_version_reply_t> version(
        xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1), nullptr));
    if (!version || (version->major_version == 1 && version->minor_version < 1)) return nullptr;
    const xcb_atom_t wallpaper = intern_atom(connection, "_XROOTPMAP_ID");
    return std::unique_ptr<ChangeWatch>(
        new ChangeWatch(connection, screen, rect, damage->first_event, xfixes->first_event, wallpaper));
}

ChangeWatch::ChangeWatch(xcb_connection_t* connection, const xcb_screen_t* screen, const DesktopRect& rect,
                         std::uint8_t damage_event, std::uint8_t xfixes_event, xcb_atom_t wallpaper_atom)
    : connection_(connection),
      root_(screen->root),
      rect_(rect),
      damage_event_(damage_event),
      xfixes_event_(xfixes_event),
      wallpaper_atom_(wallpaper_atom),
      pending_(rect),
      carried_(rect) {
    pending_.add_anywhere();  // nothing read yet
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    own_id_base_ = setup->resource_id_base;
    own_id_mask_ = setup->resource_id_mask;
    // Events first, then the children: a window made in between is met twice, never missed.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_xfixes_select_cursor_input(connection_, root_, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    root_damage_ = xcb_generate_id(connection_);
    xcb_damage_create(connection_, root_damage_, root_, XCB_DAMAGE_REPORT_LEVEL_DELTA_RECTANGLES);
    watch_wallpaper();
    XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) watch(children[i]);
}

ChangeWatch::~ChangeWatch() {
    for (const auto& [window, damage] : children_) xcb_damage_destroy(connection_, damage);
    if (wallpaper_damage_) xcb_damage_destroy(connection_, wallpaper_damage_);
    xcb_damage_destroy(connection_, root_damage_);
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &none);
    xcb_xfixes_select_cursor_input(connection_, root_, 0);
    xcb_flush(connection_);
}

bool ChangeWatch::own(xcb_window_t window) const {
    return window != 0 && (window & ~own_id_mask_) == own_id_base_;
}

void ChangeWatch::watch(xcb_window_t window) {
    if (children_.contains(window)) return;
    const xcb_damage_damage_t damage = xcb_generate_id(connection_);
    // An input-only or vanished window refuses it: an error on the connection, nothing more.
    xcb_damage_create(connection_, damage, window, XCB_DAMAGE_REPORT_LEVEL_DELTA_RECTANGLES);
    children_.emplace(window, damage);
}

void ChangeWatch::watch_wallpaper() {
    if (wallpaper_damage_) xcb_damage_destroy(connection_, wallpaper_damage_);
    wallpaper_damage_ = 0;
    if (wallpaper_atom_ == XCB_ATOM_NONE) return;
    XcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, wallpaper_atom_, XCB_ATOM_PIXMAP, 0, 1),
        nullptr));
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) != 4) return;
    wallpaper_damage_ = xcb_generate_id(connection_);
    xcb_damage_create(connection_, wallpaper_damage_,
                      *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(property.get())),
                      XCB_DAMAGE_REPORT_LEVEL_DELTA_RECTANGLES);
}

void ChangeWatch::take(const xcb_generic_event_t& event, const LeftOut& left_out) {
    const Change change = take_event(event, left_out);
    // Reported after the server's region was emptied: drawing there again goes unreported until
    // the next rearm, so the next fresh read covers it too.
    const bool after_rearm = static_cast<std::uint16_t>(event.sequence - rearm_sequence_) < 0x8000;
    for (ChangedArea* area : {&pending_, after_rearm ? &carried_ : nullptr}) {
        if (!area) continue;
        if (change.anywhere) area->add_anywhere();
        if (change.width > 0) area->add(change.x, change.y, change.width, change.height);
    }
}

ChangeWatch::Change ChangeWatch::take_event(const xcb_generic_event_t& event, const LeftOut& left_out) {
    const std::uint8_t type = event.response_type & 0x7F;
    if (type == 0) return {};  // an error
    if (type == damage_event_ + XCB_DAMAGE_NOTIFY)
        return take_damage(reinterpret_cast<const xcb_damage_notify_event_t&>(event), left_out);
    if (type == xfixes_event_ + XCB_XFIXES_CURSOR_NOTIFY) return {.anywhere = true};
    if (type == XCB_PROPERTY_NOTIFY) {
        if (reinterpret_cast<const xcb_property_notify_event_t&>(event).atom != wallpaper_atom_) return {};
        watch_wallpaper();
        root_repainted_ = true;
        return {.anywhere = true};
    }
    if (type == XCB_CREATE_NOTIFY) {
        const auto& created = reinterpret_cast<const xcb_create_notify_event_t&>(event);
        if (created.parent == root_) watch(created.window);
        return {.anywhere = !own(created.window)};
    }
    if (type == XCB_REPARENT_NOTIFY) {
        const auto& reparented = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
        if (reparented.parent == root_) {
            watch(reparented.window);
        } else if (auto it = children_.find(reparented.window); it != children_.end()) {
            // Its new ancestor among the root's children reports its drawing from now on.
            xcb_damage_destroy(connection_, it->second);
            children_.erase(it);
        }
        return {.anywhere = true};
    }
    if (type == XCB_DESTROY_NOTIFY) {
        const xcb_window_t window = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
        children_.erase(window);
        return {.anywhere = !own(window)};
    }
    if (type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY || type == XCB_CONFIGURE_NOTIFY ||
        type == XCB_GRAVITY_NOTIFY || type == XCB_CIRCULATE_NOTIFY) {
        // These events all name the window after the event window, at the same place. The
        // left-out windows and the capturer's own are not in the grab: what they cover is rebuilt
        // and counted there, and what they show on the screen is reported as damage.
        const xcb_window_t window = reinterpret_cast<const xcb_map_notify_event_t&>(event).window;
        if (window == left_out.overlay || window == left_out.background || own(window)) return {};
        return {.anywhere = true};
    }
    return {};
}

ChangeWatch::Change ChangeWatch::take_damage(const xcb_damage_notify_event_t& event,
                                             const LeftOut& left_out) {
    if (left_out.overlay != 0 && event.drawable == left_out.overlay) return {};
    if (left_out.background != 0 && event.drawable == left_out.background) return {};
    // A window's geometry here is its position on the screen, so its area lands in root coordinates.
    const std::int64_t x = std::int64_t{event.area.x} + event.geometry.x;
    const std::int64_t y = std::int64_t{event.area.y} + event.geometry.y;
    if (wallpaper_damage_ != 0 && event.damage == wallpaper_damage_) root_repainted_ = true;
    if (event.drawable == root_ && x <= rect_.x && y <= rect_.y &&
        x + event.area.width >= std::int64_t{rect_.x} + rect_.width &&
        y + event.area.height >= std::int64_t{rect_.y} + rect_.height)
        root_repainted_ = true;
    if (!overlaps(x, y, event.area.width, event.area.height, rect_)) return {};
    // What the server paints from the left-out windows onto the screen; the rebuild does not read
    // the screen there, and the windows it reads report on their own.
    if (event.drawable == root_)
        for (const DesktopRect& part : left_out.covered)
            if (inside(x, y, event.area.width, event.area.height, part)) return {};
    return {.x = x, .y = y, .width = event.area.width, .height = event.area.height};
}

void ChangeWatch::rearm() {
    rearm_sequence_ = static_cast<std::uint16_t>(
        xcb_damage_subtract(connection_, root_damage_, XCB_NONE, XCB_NONE).sequence);
    if (wallpaper_damage_) xcb_damage_subtract(connection_, wallpaper_damage_, XCB_NONE, XCB_NONE);
    for (const auto& [window, damage] : children_)
        xcb_damage_subtract(connection_, damage, XCB_NONE, XCB_NONE);
    carried_.clear();
}

ChangedArea ChangeWatch::take_changes() {
    ChangedArea taken = pending_;
    pending_ = carried_;
    carried_.clear();
    return taken;
}

}  // namespace tarvo::platform::x11
