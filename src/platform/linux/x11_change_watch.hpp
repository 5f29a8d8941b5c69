#pragma once

// Tells the capturer whether anything it grabs may have changed since its last fresh grab, so an
// idle screen is not read again. DAMAGE on the root (what reaches the screen) and on each of its
// children (their own pixmaps, which the rebuild reads even where the left-out window covers
// them), structure changes among the root's children, a new wallpaper and a new cursor image.
// Every change counts unless it lies wholly outside the rectangle or belongs to the left-out window.

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/capture.hpp"

namespace tarvo::platform::x11 {

// What the capturer leaves out of a grab, whose own changes therefore do not count: the overlay
// window, the window that holds the root's background, and the parts of the screen (in root
// coordinates) that are rebuilt rather than read, where damage reported on the root is theirs.
struct LeftOut {
    xcb_window_t overlay = 0;
    xcb_window_t background = 0;
    std::span<const DesktopRect> covered;
};

// Where changes lie within a rectangle: one span of columns per band of rows, or anywhere.
class ChangedArea {
public:
    static constexpr std::uint32_t band_rows = 64;

    explicit ChangedArea(const DesktopRect& rect);
    // A change in root coordinates; what lies outside the rectangle is dropped.
    void add(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);
    void add(const DesktopRect& part) { add(part.x, part.y, part.width, part.height); }
    void add_anywhere() { anywhere_ = true; }
    void add(const ChangedArea& other);
    void clear();
    bool empty() const { return !anywhere_ && !any_; }
    // One rectangle per band with a change, relative to the rectangle; nothing when anywhere.
    std::optional<std::vector<DesktopRect>> parts() const;

private:
    DesktopRect rect_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_;  // left, right; empty when left >= right
    bool any_ = false;
    bool anywhere_ = false;
};

class ChangeWatch {
public:
    // Null when the server lacks DAMAGE 1.1; the capturer then reads every grab afresh.
    static std::unique_ptr<ChangeWatch> create(xcb_connection_t* connection, const xcb_screen_t* screen,
                                               const DesktopRect& rect);
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // Takes one event from the connection's queue; errors and unrelated events are ignored.
    void take(const xcb_generic_event_t& event, const LeftOut& left_out);

    bool changed() const { return !pending_.empty(); }

    // Called at the start of each grab, before the request whose reply ends the taking of events:
    // the server reports anew whatever changes from here on.
    void rearm();

    // Where the changes taken so far lie, for a fresh read made after them. What was reported after
    // the last rearm may have been drawn again unreported since, so it is kept for the next read too.
    ChangedArea take_changes();

    // Whether the root's background may have changed since the last call: the root repainted as a
    // whole, or a new or redrawn wallpaper.
    bool take_root_repaint() { return std::exchange(root_repainted_, false); }

private:
    ChangeWatch(xcb_connection_t* connection, const xcb_screen_t* screen, const DesktopRect& rect,
                std::uint8_t damage_event, std::uint8_t xfixes_event, xcb_atom_t wallpaper_atom);
    void watch(xcb_window_t window);
    bool own(xcb_window_t window) const;  // made by this connection
    void watch_wallpaper();
    struct Change {
        bool anywhere = false;
        std::int64_t x = 0, y = 0, width = 0, height = 0;  // root coordinates; none when width is 0
    };
    Change take_event(const xcb_generic_event_t& event, const LeftOut& left_out);
    Change take_damage(const xcb_damage_notify_event_t& event, const LeftOut& left_out);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    DesktopRect rect_;
    std::uint8_t damage_event_;
    std::uint8_t xfixes_event_;
    xcb_atom_t wallpaper_atom_;
    xcb_damage_damage_t root_damage_ = 0;
    xcb_damage_damage_t wallpaper_damage_ = 0;  // on the pixmap the rebuild paints first, if any
    std::unordered_map<xcb_window_t, xcb_damage_damage_t> children_;  // the server frees them with the window
    ChangedArea pending_;                                             // taken since the last fresh read
    ChangedArea carried_;  // taken since the last rearm, of events at or after its first request
    std::uint16_t rearm_sequence_ = 0;
    bool root_repainted_ = true;
    std::uint32_t own_id_base_ = 0;
    std::uint32_t own_id_mask_ = 0;
};

}  // namespace tarvo::platform::x11
