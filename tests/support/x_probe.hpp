#pragma once

// Looking at an X display from a test: its windows, its pixels, and driving it with xdotool.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/rgb_image.hpp"

namespace tarvo::test {

struct XWindowInfo {
    unsigned long id = 0;
    std::string name;         // _NET_WM_NAME, else WM_NAME
    std::string res_name;     // WM_CLASS instance
    std::string res_class;    // WM_CLASS class
    std::string window_type;  // first _NET_WM_WINDOW_TYPE, e.g. "_NET_WM_WINDOW_TYPE_DIALOG"
    PixelRect rect;           // in root coordinates
    bool viewable = false;
    bool override_redirect = false;
};

// Every window below the root, bottom to top (children after their parents).
std::vector<XWindowInfo> list_windows(const std::string& display);

using WindowMatch = std::function<bool(const XWindowInfo&)>;
WindowMatch with_name(std::string name);
WindowMatch with_class(std::string res_class);  // instance or class
WindowMatch viewable(WindowMatch inner);

// The topmost matching window, waiting up to `timeout` for one to appear.
std::optional<XWindowInfo> wait_for_window(const std::string& display, const WindowMatch& match,
                                           std::chrono::milliseconds timeout);
std::optional<XWindowInfo> find_window(const std::string& display, const WindowMatch& match);

// The screen's pixels (XGetImage of the root), the whole screen when `rect` is absent.
RgbImage grab_screen(const std::string& display, std::optional<PixelRect> rect = std::nullopt);

// xdotool on a display, bounded in time; true when it exited with 0.
bool xdotool(const std::string& display, const std::vector<std::string>& args);
bool click_at(const std::string& display, int x, int y, int button = 1);
bool press_keys(const std::string& display, const std::vector<std::string>& keys);  // xdotool key names
bool type_text(const std::string& display, const std::string& text);
bool focus_window(const std::string& display, unsigned long window);
bool move_window(const std::string& display, unsigned long window, int x, int y);
// Whether the window carries the property (by its atom's name), whatever its value.
bool has_property(const std::string& display, unsigned long window, const std::string& property);
bool has_selection_owner(const std::string& display, const std::string& selection);
// The selection a compositing manager of the first screen owns while it runs.
inline constexpr char kCompositorSelection[] = "_NET_WM_CM_S0";
// What a window manager's close box does: WM_DELETE_WINDOW to the window.
bool request_close(const std::string& display, unsigned long window);

// Paints the desktop background as wallpaper setters do: a root pixmap, announced in
// _XROOTPMAP_ID, kept after this connection closes.
bool set_desktop_background(const std::string& display, Rgb colour);

// The CLIPBOARD through xclip: the text when it could be read.
std::optional<std::string> read_clipboard(const std::string& display);

}  // namespace tarvo::test
