#pragma once

#include <cstdint>

namespace tarvo::platform {

// A rectangle of the desktop in physical pixels (a monitor, the overlay's area, a grab).
struct DesktopRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const DesktopRect&) const = default;
};

}  // namespace tarvo::platform
