#include "platform/overlay_footprint.hpp"

#include <algorithm>

namespace tarvo::platform {

void OverlayFootprint::set(std::vector<DesktopRect> rects, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (now >= leaving_until_) leaving_.clear();
    for (const DesktopRect& old : current_)
        if (std::find(rects.begin(), rects.end(), old) == rects.end() &&
            std::find(leaving_.begin(), leaving_.end(), old) == leaving_.end())
            leaving_.push_back(old);
    if (!leaving_.empty()) leaving_until_ = now + kLinger;
    current_ = std::move(rects);
}

std::vector<DesktopRect> OverlayFootprint::rects(Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    std::vector<DesktopRect> all = current_;
    if (now < leaving_until_) all.insert(all.end(), leaving_.begin(), leaving_.end());
    return all;
}

std::shared_ptr<OverlayFootprint> overlay_footprint() {
    static const auto footprint = std::make_shared<OverlayFootprint>();
    return footprint;
}

}  // namespace tarvo::platform
