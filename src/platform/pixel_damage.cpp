#include "platform/pixel_damage.hpp"

#include <algorithm>
#include <cstring>

namespace tarvo::platform {

std::vector<DamageRect> changed_bands(std::span<const std::uint8_t> before, std::span<const std::uint8_t> now,
                                      unsigned width, unsigned height, unsigned band_rows) {
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    if (before.size() != row * height || now.size() != row * height) return {{0, 0, width, height}};
    band_rows = std::max(band_rows, 1u);
    std::vector<DamageRect> bands;
    for (unsigned band_top = 0; band_top < height; band_top += band_rows) {
        const unsigned band_end = std::min(height, band_top + band_rows);
        unsigned top = band_end, bottom = 0, left = width, right = 0;
        for (unsigned y = band_top; y < band_end; ++y) {
            const std::uint8_t* a = before.data() + y * row;
            const std::uint8_t* b = now.data() + y * row;
            if (std::memcmp(a, b, row) == 0) continue;
            top = std::min(top, y);
            bottom = y + 1;
            unsigned first = 0;
            while (std::memcmp(a + first * 4, b + first * 4, 4) == 0) ++first;
            unsigned last = width;
            while (std::memcmp(a + (last - 1) * 4, b + (last - 1) * 4, 4) == 0) --last;
            left = std::min(left, first);
            right = std::max(right, last);
        }
        if (bottom != 0) bands.push_back({left, top, right - left, bottom - top});
    }
    return bands;
}

}  // namespace tarvo::platform
