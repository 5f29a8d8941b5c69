#pragma once

// A window of the test's own on an X display: it paints a fixed pattern of coloured blocks
// (something recognisable to find again in a remote picture) and records the input it receives.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/rgb_image.hpp"

namespace tarvo::test {

struct ReceivedInput {
    enum class Kind { Motion, ButtonDown, ButtonUp, KeyDown, KeyUp };
    Kind kind;
    int root_x = 0;
    int root_y = 0;
    unsigned int detail = 0;  // button number or keycode
    std::string keysym;       // key events: the keysym's name on the current keyboard map
};

class XTestWindow {
public:
    // `block` is the side of one block of the pattern in pixels.
    XTestWindow(const std::string& display, PixelRect where, int block = 40);
    ~XTestWindow();
    XTestWindow(const XTestWindow&) = delete;
    XTestWindow& operator=(const XTestWindow&) = delete;

    bool ok() const { return window_ != 0; }
    unsigned long id() const { return window_; }
    const PixelRect& rect() const { return rect_; }

    // The colour the pattern has at (x, y) inside the window, and the whole pattern as a picture.
    Rgb pattern_at(int x, int y) const;
    RgbImage pattern() const;

    // Gives the window the keyboard focus.
    void focus();
    std::vector<ReceivedInput> received() const;
    void clear_received();

private:
    void run(std::string display);

    PixelRect rect_;
    int block_;
    std::atomic<unsigned long> window_{0};
    std::atomic<bool> ready_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> focus_requested_{false};
    mutable std::mutex mutex_;
    std::vector<ReceivedInput> received_;
    std::thread thread_;
};

}  // namespace tarvo::test
