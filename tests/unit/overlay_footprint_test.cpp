// The overlay's footprint: every pixel a render paints lies inside it, with nothing drawn it is
// only the thin frame band, and a part the overlay leaves stays in it for a short while.

#include <gtest/gtest.h>

#include <cmath>

#include "client/overlay/overlay_canvas.hpp"
#include "client/overlay/overlay_footprint_rects.hpp"
#include "platform/overlay_footprint.hpp"

namespace tarvo::client {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kWidth = 400, kHeight = 300;

bool inside_any(const std::vector<platform::DesktopRect>& rects, std::uint32_t x, std::uint32_t y) {
    for (const auto& r : rects)
        if (x >= std::uint32_t(r.x) && y >= std::uint32_t(r.y) && x < r.x + r.width && y < r.y + r.height)
            return true;
    return false;
}

std::uint64_t area(const std::vector<platform::DesktopRect>& rects) {
    std::uint64_t sum = 0;
    for (const auto& r : rects) sum += std::uint64_t{r.width} * r.height;
    return sum;
}

Shape shape(ShapeKind kind, float width, std::vector<Point> points) {
    Shape s;
    s.kind = kind;
    s.color = {10, 200, 30, 255};
    s.width = width;
    s.points = std::move(points);
    return s;
}

TEST(OverlayFootprint, HoldsEveryPaintedPixel) {
    const Shape cases[] = {
        shape(ShapeKind::Pen, 6, {{0.2f, 0.2f}, {0.5f, 0.6f}, {0.7f, 0.3f}}),
        shape(ShapeKind::Pen, 30, {{0.5f, 0.5f}}),
        shape(ShapeKind::Highlight, 24, {{0.1f, 0.9f}, {0.9f, 0.95f}}),
        shape(ShapeKind::Arrow, 2, {{0.3f, 0.3f}, {0.35f, 0.7f}}),
        shape(ShapeKind::Arrow, 8, {{0.9f, 0.1f}, {0.5f, 0.5f}}),
        shape(ShapeKind::Rect, 10, {{0.6f, 0.6f}, {0.2f, 0.8f}}),
        shape(ShapeKind::Rect, 3, {{0.4f, 0.4f}, {0.4f, 0.4f}}),
        shape(ShapeKind::Pen, 500, {{0.5f, 0.5f}, {0.6f, 0.5f}}),  // wider than the canvas
    };
    for (const Shape& drawn : cases) {
        SCOPED_TRACE(static_cast<int>(drawn.kind));
        auto canvas = OverlayCanvas::create(kWidth, kHeight);
        ASSERT_TRUE(canvas);
        const VisibleShape visible[] = {{&drawn, 1.0f}};
        render_overlay(*canvas, visible);
        const auto rects = overlay_footprint_rects(visible, kWidth, kHeight);
        const auto pixels = canvas->pixels();
        int outside = 0;
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x)
                if (pixels[y * canvas->stride() + x * 4 + 3] != 0 && !inside_any(rects, x, y)) ++outside;
        EXPECT_EQ(outside, 0);
        for (const auto& r : rects)
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= kWidth && r.y + r.height <= kHeight);
    }
}

TEST(OverlayFootprint, NothingDrawnIsTheFrameBandAlone) {
    const auto rects = overlay_footprint_rects({}, 1920, 1080);
    EXPECT_EQ(area(rects),
              std::uint64_t{1920} * 1080 - std::uint64_t{1920 - 2 * kFrameBand} * (1080 - 2 * kFrameBand));
    // A shape whose numbers are not finite paints nothing and adds nothing.
    const Shape broken = shape(ShapeKind::Pen, NAN, {{0.5f, 0.5f}});
    const VisibleShape visible[] = {{&broken, 1.0f}};
    EXPECT_EQ(overlay_footprint_rects(visible, 1920, 1080), rects);
    // Tiny canvases keep every rectangle inside.
    for (std::uint32_t side : {1u, 3u, 12u})
        for (const auto& r : overlay_footprint_rects({}, side, side)) EXPECT_LE(r.x + r.width, side);
}

TEST(OverlayFootprint, ManyShapesBecomeOneBoxAroundThem) {
    std::vector<Shape> dots;
    for (int i = 0; i < 100; ++i) dots.push_back(shape(ShapeKind::Pen, 4, {{0.2f + i * 0.005f, 0.5f}}));
    std::vector<VisibleShape> visible;
    for (const Shape& dot : dots) visible.push_back({&dot, 1.0f});
    const auto rects = overlay_footprint_rects(visible, kWidth, kHeight);
    ASSERT_EQ(rects.size(), 5u);
    EXPECT_TRUE(inside_any({rects.back()}, 80, 150));
    EXPECT_TRUE(inside_any({rects.back()}, 278, 150));
}

TEST(OverlayFootprint, APartLeftStaysForAWhile) {
    platform::OverlayFootprint footprint;
    const auto t0 = platform::OverlayFootprint::Clock::now();
    const platform::DesktopRect band{0, 0, 100, 6}, stroke{10, 10, 50, 50};
    footprint.set({band, stroke}, t0);
    footprint.set({band}, t0 + 10ms);
    EXPECT_EQ(footprint.rects(t0 + 20ms), (std::vector{band, stroke}));
    footprint.set({}, t0 + 100ms);  // hidden: both linger from here
    EXPECT_EQ(footprint.rects(t0 + 100ms + platform::OverlayFootprint::kLinger - 1ms).size(), 2u);
    EXPECT_TRUE(footprint.rects(t0 + 100ms + platform::OverlayFootprint::kLinger).empty());
}

}  // namespace
}  // namespace tarvo::client
