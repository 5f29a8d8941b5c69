#include "platform/linux/pixel_damage.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarvo::platform {
namespace {

TEST(ChangedArea, BoundsEveryChangedPixel) {
    constexpr unsigned w = 10, h = 6;
    const std::vector<std::uint8_t> before(w * h * 4, 0);
    struct Case {
        std::vector<std::pair<unsigned, unsigned>> changed;  // x, y
        DamageRect expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{{3, 2}}, {3, 2, 1, 1}},
        {{{9, 0}, {0, 5}}, {0, 0, 10, 6}},
        {{{2, 1}, {7, 1}, {4, 3}}, {2, 1, 6, 3}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> now = before;
        for (auto [x, y] : c.changed) now[(y * w + x) * 4 + 3] = 7;  // only the alpha byte
        EXPECT_EQ(changed_area(before, now, w, h), c.expected) << c.changed.size();
    }
}

TEST(ChangedArea, WholePictureWhenNothingWasShownBefore) {
    const std::vector<std::uint8_t> now(4 * 3 * 4, 0);
    EXPECT_EQ(changed_area({}, now, 4, 3), (DamageRect{0, 0, 4, 3}));
}

}  // namespace
}  // namespace tarvo::platform
