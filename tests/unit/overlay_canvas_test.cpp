#include "client/overlay/overlay_canvas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvo::client {
namespace {

struct Pixel {
    std::uint8_t b, g, r, a;
};

Pixel pixel_at(const OverlayCanvas& canvas, int x, int y) {
    const auto px = canvas.pixels();
    const std::size_t at = static_cast<std::size_t>(y) * canvas.stride() + static_cast<std::size_t>(x) * 4;
    return {px[at], px[at + 1], px[at + 2], px[at + 3]};
}

std::size_t count_painted(const OverlayCanvas& canvas) {
    std::size_t painted = 0;
    for (std::uint32_t y = 0; y < canvas.height(); ++y)
        for (std::uint32_t x = 0; x < canvas.width(); ++x)
            if (pixel_at(canvas, static_cast<int>(x), static_cast<int>(y)).a != 0) ++painted;
    return painted;
}

Shape make_shape(ShapeKind kind, float width, std::vector<Point> points, Rgba color = {255, 0, 0, 255}) {
    Shape shape;
    shape.id = 7;
    shape.kind = kind;
    shape.color = color;
    shape.width = width;
    shape.points = std::move(points);
    shape.done = true;
    return shape;
}

OverlayCanvas make_canvas(std::uint32_t w, std::uint32_t h) {
    auto canvas = OverlayCanvas::create(w, h);
    EXPECT_TRUE(canvas.has_value());
    return std::move(*canvas);
}

void render_one(OverlayCanvas& canvas, const Shape& shape, float opacity = 1.0f) {
    const VisibleShape visible{&shape, opacity};
    render_overlay(canvas, std::span(&visible, 1));
}

TEST(FadedAlpha, RoundsHalfAwayFromZeroAndClamps) {
    struct Case {
        std::uint8_t alpha;
        float opacity;
        std::uint8_t expected;
    };
    const Case cases[] = {{255, 0.5f, 128}, {255, 1.0f, 255},
                          {255, 0.0f, 0},   {100, 0.333f, 33},
                          {1, 0.5f, 1},     {1, 0.49f, 0},
                          {200, 2.0f, 255}, {200, std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(faded_alpha(c.alpha, c.opacity), c.expected) << int(c.alpha) << " x " << c.opacity;
    }
}

TEST(OverlayCanvas, SizesAreAtLeastOnePixel) {
    auto canvas = OverlayCanvas::create(0, 500);
    ASSERT_TRUE(canvas.has_value());
    EXPECT_EQ(canvas->width(), 1u);
    EXPECT_EQ(canvas->height(), 500u);
    EXPECT_EQ(count_painted(*canvas), 0u);
}

TEST(OverlayCanvas, TooLargeGivesNoCanvas) {
    EXPECT_FALSE(OverlayCanvas::create(1'000'000, 10).has_value());
}

TEST(OverlayRender, FrameBorderIsOrangeAlongTheEdge) {
    auto canvas = make_canvas(100, 80);
    render_overlay(canvas, {});
    // The 4-pixel stroke centred on the line at 2 covers pixels 0..3 on each edge.
    const Pixel edge = pixel_at(canvas, 50, 1);
    EXPECT_EQ(edge.a, 210);
    EXPECT_EQ(edge.r, 210);  // premultiplied 255 x 210/255
    EXPECT_NEAR(edge.g, 120 * 210 / 255, 1);
    EXPECT_EQ(edge.b, 0);
    EXPECT_EQ(pixel_at(canvas, 0, 40).a, 210);
    EXPECT_EQ(pixel_at(canvas, 99, 40).a, 210);
    EXPECT_EQ(pixel_at(canvas, 50, 79).a, 210);
    EXPECT_EQ(pixel_at(canvas, 50, 4).a, 0);  // inside the frame
    EXPECT_EQ(pixel_at(canvas, 50, 40).a, 0);
    // Miter joins fill the corners.
    EXPECT_EQ(pixel_at(canvas, 0, 0).a, 210);
}

TEST(OverlayRender, NoFrameOnTinyCanvases) {
    auto canvas = make_canvas(3, 3);
    render_overlay(canvas, {});
    EXPECT_EQ(count_painted(canvas), 0u);
}

TEST(OverlayRender, RenderStartsFromTransparent) {
    auto canvas = make_canvas(200, 200);
    render_one(canvas, make_shape(ShapeKind::Pen, 10, {{0.5f, 0.5f}}));
    ASSERT_GT(pixel_at(canvas, 100, 100).a, 0);
    render_overlay(canvas, {});
    EXPECT_EQ(pixel_at(canvas, 100, 100).a, 0);
}

TEST(OverlayRender, OnePointFreehandIsADiscOfDiameterWidth) {
    for (ShapeKind kind : {ShapeKind::Pen, ShapeKind::Highlight}) {
        auto canvas = make_canvas(200, 200);
        render_one(canvas, make_shape(kind, 20, {{0.5f, 0.5f}}));
        EXPECT_EQ(pixel_at(canvas, 100, 100).a, 255);
        EXPECT_EQ(pixel_at(canvas, 100, 91).a, 255);  // inside radius 10
        EXPECT_EQ(pixel_at(canvas, 100, 88).a, 0);    // outside
        EXPECT_EQ(pixel_at(canvas, 112, 100).a, 0);
        EXPECT_EQ(pixel_at(canvas, 108, 108).a, 0);  // a square would reach here
        // Area of a disc of radius 10, the border aside.
        render_one(canvas, make_shape(kind, 20, {{0.5f, 0.5f}}));
        const double area = M_PI * 100.0;
        std::size_t disc = 0;
        for (int y = 80; y < 120; ++y)
            for (int x = 80; x < 120; ++x)
                if (pixel_at(canvas, x, y).a >= 128) ++disc;
        EXPECT_NEAR(static_cast<double>(disc), area, area * 0.05);
    }
}

TEST(OverlayRender, ShapesWithTooFewPointsDrawNothing) {
    const Shape cases[] = {make_shape(ShapeKind::Pen, 10, {}), make_shape(ShapeKind::Highlight, 10, {}),
                           make_shape(ShapeKind::Arrow, 10, {{0.5f, 0.5f}}),
                           make_shape(ShapeKind::Rect, 10, {{0.5f, 0.5f}})};
    for (const Shape& shape : cases) {
        auto canvas = make_canvas(3, 3);  // no frame either
        render_one(canvas, shape);
        EXPECT_EQ(count_painted(canvas), 0u) << static_cast<int>(shape.kind);
    }
}

TEST(OverlayRender, StrokeWidthIsInCanvasPixelsAndPointsScaleWithTheCanvas) {
    auto canvas = make_canvas(400, 200);
    render_one(canvas, make_shape(ShapeKind::Pen, 6, {{0.25f, 0.5f}, {0.75f, 0.5f}}));
    EXPECT_EQ(pixel_at(canvas, 200, 100).a, 255);
    EXPECT_EQ(pixel_at(canvas, 200, 98).a, 255);
    EXPECT_EQ(pixel_at(canvas, 200, 95).a, 0);
    EXPECT_EQ(pixel_at(canvas, 200, 104).a, 0);
    // Round caps reach 3 px past the ends (x = 100 and 300).
    EXPECT_GT(pixel_at(canvas, 98, 100).a, 0);
    EXPECT_EQ(pixel_at(canvas, 95, 100).a, 0);
    EXPECT_GT(pixel_at(canvas, 301, 100).a, 0);
}

// The painted extent of an arrow from (50, 100) to (150, 100) tells its head's length and width.
struct ArrowCase {
    float width;
    float length;
    double head;
};

TEST(OverlayRender, ArrowHeadFollowsTheWidthAndTheLength) {
    const ArrowCase cases[] = {{6, 100, 27}, {2, 100, 16}, {6, 10, 10}};
    for (const ArrowCase& c : cases) {
        auto canvas = make_canvas(200, 200);
        const float x1 = 50.0f + c.length;
        render_one(canvas, make_shape(ShapeKind::Arrow, c.width, {{50.0f / 200, 0.5f}, {x1 / 200, 0.5f}}));
        const double half_base = 0.55 * c.head;
        const int base_x = static_cast<int>(std::lround(x1 - c.head));
        // Just ahead of the base the head is nearly as wide as its base.
        int top = 100;
        while (top > 0 && pixel_at(canvas, base_x + 1, top - 1).a >= 128) --top;
        EXPECT_NEAR(100 - top, half_base, 1.5) << "width " << c.width << " length " << c.length;
        // The tip ends at the last point.
        EXPECT_GT(pixel_at(canvas, static_cast<int>(x1) - 1, 100).a, 0);
        EXPECT_EQ(pixel_at(canvas, static_cast<int>(x1) + 2, 100).a, 0);
        // The shaft stays stroke-wide.
        if (c.length > c.head + 5) {
            EXPECT_EQ(pixel_at(canvas, 60, 100 - static_cast<int>(c.width)).a, 0);
        }
    }
}

TEST(OverlayRender, RectangleWithCoincidentPointsIsOnePixelOutline) {
    auto canvas = make_canvas(100, 100);
    render_one(canvas, make_shape(ShapeKind::Rect, 1, {{0.5f, 0.5f}, {0.5f, 0.5f}}));
    std::size_t painted = 0;
    for (int y = 45; y < 55; ++y)
        for (int x = 45; x < 55; ++x)
            if (pixel_at(canvas, x, y).a > 0) ++painted;
    EXPECT_GT(painted, 0u);
    EXPECT_LE(painted, 9u);
    EXPECT_GT(pixel_at(canvas, 50, 50).a, 0);
}

TEST(OverlayRender, RectangleHasButtCapsAndUsesFirstAndLastPoint) {
    auto canvas = make_canvas(200, 200);
    render_one(canvas,
               make_shape(ShapeKind::Rect, 4, {{0.75f, 0.75f}, {0.1f, 0.9f}, {0.25f, 0.25f}}));  // 50..150
    EXPECT_EQ(pixel_at(canvas, 100, 50).a, 255);
    EXPECT_EQ(pixel_at(canvas, 150, 100).a, 255);
    EXPECT_EQ(pixel_at(canvas, 100, 100).a, 0);
    EXPECT_EQ(pixel_at(canvas, 20, 180).a, 0);  // the middle point plays no part
}

TEST(OverlayRender, FadedColourIsStraightColourAtRoundedAlpha) {
    auto canvas = make_canvas(200, 200);
    render_one(canvas, make_shape(ShapeKind::Pen, 20, {{0.5f, 0.5f}}, {0, 0, 255, 255}), 0.5f);
    const Pixel p = pixel_at(canvas, 100, 100);
    EXPECT_EQ(p.a, 128);
    EXPECT_EQ(p.b, 128);  // premultiplied
    EXPECT_EQ(p.r, 0);
}

TEST(OverlayRender, LaterShapesPaintOnTop) {
    auto canvas = make_canvas(200, 200);
    const Shape below = make_shape(ShapeKind::Pen, 20, {{0.5f, 0.5f}}, {255, 0, 0, 255});
    const Shape above = make_shape(ShapeKind::Pen, 20, {{0.5f, 0.5f}}, {0, 255, 0, 255});
    const VisibleShape both[] = {{&below, 1.0f}, {&above, 1.0f}};
    render_overlay(canvas, both);
    const Pixel p = pixel_at(canvas, 100, 100);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.r, 0);
}

TEST(OverlayRender, NonFiniteShapesAreSkippedWithoutSpoilingTheRest) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto canvas = make_canvas(200, 200);
    const Shape broken_points = make_shape(ShapeKind::Pen, 5, {{nan, 0.5f}, {0.5f, 0.5f}});
    const Shape broken_width = make_shape(ShapeKind::Arrow, inf, {{0.1f, 0.1f}, {0.9f, 0.9f}});
    const Shape broken_rect = make_shape(ShapeKind::Rect, 5, {{0.1f, 0.1f}, {inf, 0.5f}});
    const Shape fine = make_shape(ShapeKind::Pen, 20, {{0.5f, 0.5f}});
    const VisibleShape shapes[] = {{&broken_points, 1}, {&broken_width, 1}, {&broken_rect, 1}, {&fine, 1}};
    render_overlay(canvas, shapes);
    EXPECT_EQ(pixel_at(canvas, 100, 100).a, 255);
    EXPECT_EQ(pixel_at(canvas, 50, 100).a, 0);
    EXPECT_EQ(pixel_at(canvas, 1, 100).a, 210);  // the frame still drawn
}

}  // namespace
}  // namespace tarvo::client
