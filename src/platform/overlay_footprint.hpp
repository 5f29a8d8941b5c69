#pragma once

// The parts of the desktop that the annotation overlay may be showing: its frame band and the
// boxes of its drawings. The overlay thread sets it before it shows a new picture; the screen
// grab reads it after reading the screen and repairs only those parts from what lies beneath.
// A part that the overlay leaves stays in for a short while, since the window system (a
// compositor above all) may still show the old picture there. Any thread.

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/desktop_rect.hpp"

namespace tarvo::platform {

class OverlayFootprint {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kLinger = std::chrono::milliseconds(250);

    // Desktop rectangles; empty when the overlay shows nothing.
    void set(std::vector<DesktopRect> rects, Clock::time_point now = Clock::now());

    // What is set now, followed by what was left within kLinger.
    std::vector<DesktopRect> rects(Clock::time_point now = Clock::now()) const;

private:
    mutable std::mutex mutex_;
    std::vector<DesktopRect> current_;
    std::vector<DesktopRect> leaving_;
    Clock::time_point leaving_until_{};
};

// The process's one overlay footprint, shared by the overlay thread and the capture.
std::shared_ptr<OverlayFootprint> overlay_footprint();

}  // namespace tarvo::platform
