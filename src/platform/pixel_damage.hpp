#pragma once

// Which parts of a picture changed since the last one shown, so that only those are sent to the
// window server and repainted.

#include <cstdint>
#include <span>
#include <vector>

namespace tarvo::platform {

struct DamageRect {
    unsigned x = 0, y = 0, width = 0, height = 0;
    bool operator==(const DamageRect&) const = default;
};

// The picture cut into bands of `band_rows` rows: for each band with a changed pixel, the
// smallest rectangle within it that holds every pixel in which `now` differs from `before`,
// top to bottom. Both are width x height pixels of 4 bytes, rows packed. The whole picture when
// `before` is not of that size. A long diagonal stroke thus costs little more than its own area.
std::vector<DamageRect> changed_bands(std::span<const std::uint8_t> before, std::span<const std::uint8_t> now,
                                      unsigned width, unsigned height, unsigned band_rows);

}  // namespace tarvo::platform
