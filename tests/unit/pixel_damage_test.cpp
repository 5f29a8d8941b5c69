#include "platform/pixel_damage.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarvo::platform {
namespace {

TEST(ChangedBands, BoundTheChangedPixelsOfEachBand) {
    constexpr unsigned w = 10, h = 6, band = 3;  // two bands: rows 0-2 and 3-5
    const std::vector<std::uint8_t> before(w * h * 4, 0);
    struct Case {
        std::vector<std::pair<unsigned, unsigned>> changed;  // x, y
        std::vector<DamageRect> expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{{3, 2}}, {{3, 2, 1, 1}}},
        {{{9, 0}, {0, 2}}, {{0, 0, 10, 3}}},
        {{{2, 1}, {7, 1}, {4, 3}}, {{2, 1, 6, 1}, {4, 3, 1, 1}}},
        {{{0, 0}, {9, 5}}, {{0, 0, 1, 1}, {9, 5, 1, 1}}},  // a diagonal: two small rectangles
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> now = before;
        for (auto [x, y] : c.changed) now[(y * w + x) * 4 + 3] = 7;  // only the alpha byte
        EXPECT_EQ(changed_bands(before, now, w, h, band), c.expected) << c.changed.size();
    }
}

TEST(ChangedBands, WholePictureWhenNothingWasShownBefore) {
    const std::vector<std::uint8_t> now(4 * 3 * 4, 0);
    EXPECT_EQ(changed_bands({}, now, 4, 3, 32), (std::vector<DamageRect>{{0, 0, 4, 3}}));
}

}  // namespace
}  // namespace tarvo::platform
