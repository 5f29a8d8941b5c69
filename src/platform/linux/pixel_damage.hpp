#pragma once

// Which part of a picture changed since the last one shown, so that only that part is sent to
// the window server and repainted.

#include <cstdint>
#include <span>

namespace tarvo::platform {

struct DamageRect {
    unsigned x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width == 0 || height == 0; }
    bool operator==(const DamageRect&) const = default;
};

// The smallest rectangle that holds every pixel in which `now` differs from `before`; both are
// width x height pixels of 4 bytes, rows packed. All of it when `before` is not of that size.
DamageRect changed_area(std::span<const std::uint8_t> before, std::span<const std::uint8_t> now,
                        unsigned width, unsigned height);

}  // namespace tarvo::platform
