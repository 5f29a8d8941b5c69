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

    bool changed() const { return changed_; }

    // Called just before a fresh read, in the same request stream: what changed up to here is in
    // that read, what changes after it is reported anew.
    void rearm();

private:
    ChangeWatch(xcb_connection_t* connection, const xcb_screen_t* screen, const DesktopRect& rect,
                std::uint8_t damage_event, std::uint8_t xfixes_event, xcb_atom_t wallpaper_atom);
    void watch(xcb_window_t window);
    void watch_wallpaper();
    void take_damage(const xcb_damage_notify_event_t& event, const LeftOut& left_out);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    DesktopRect rect_;
    std::uint8_t damage_event_;
    std::uint8_t xfixes_event_;
    xcb_atom_t wallpaper_atom_;
    xcb_damage_damage_t root_damage_ = 0;
    xcb_damage_damage_t wallpaper_damage_ = 0;  // on the pixmap the rebuild paints first, if any
    std::unordered_map<xcb_window_t, xcb_damage_damage_t> children_;  // the server frees them with the window
    bool changed_ = true;
};

}  // namespace tarvo::platform::x11
