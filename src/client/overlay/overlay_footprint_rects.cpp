/*
 * Works out which canvas rectangles a render may touch: strips along the edges for the border,
 * then a box for each drawable shape. shape_box and reach repeat the geometry of the drawing
 * routines in overlay_canvas.cpp, so a change to stroke widths, arrowheads or the border there has
 * to be matched here, or paint would land outside the reported area. clipped turns the boxes into
 * whole pixels on the canvas.
 */
#include "client/overlay/overlay_footprint_rects.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tarvo::client {
namespace {

// Beyond this many boxes the per-box repair costs more than one box around them all.
constexpr std::size_t kMostBoxes = 24;
// Anti-aliasing and rounding reach a pixel beyond the geometry; one more for safety.
constexpr double kEdge = 2.0;

struct Box {
    double x0, y0, x1, y1;
};

// How far paint reaches beyond the shape's points.
double reach(const Shape& shape) {
    const double half = std::fabs(static_cast<double>(shape.width)) / 2.0;
    if (shape.kind != ShapeKind::Arrow) return half;
    // Leaves out the cap by arrow length that draw_arrow applies, so a short arrow's box is larger
    // than needed, never smaller. Width 10 gives a head of 45 and a reach of 24.75.
    const double head = std::max(std::fabs(static_cast<double>(shape.width)) * 4.5, 16.0);
    return std::max(half, 0.55 * head);
}

bool shape_box(const Shape& shape, double width, double height, Box& box) {
    if (shape.points.empty() || !std::isfinite(shape.width)) return false;
    const bool ends_only = shape.kind == ShapeKind::Arrow || shape.kind == ShapeKind::Rect;
    if (ends_only && shape.points.size() < 2) return false;
    // An inside-out box, so that the first point taken sets all four sides.
    box = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    const auto take = [&](const Point& p) {
        const double x = p[0] * width, y = p[1] * height;
        box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
    };
    if (ends_only) {
        take(shape.points.front());
        take(shape.points.back());
        if (shape.kind == ShapeKind::Rect)
            box.x1 = std::max(box.x1, box.x0 + 1), box.y1 = std::max(box.y1, box.y0 + 1);
    } else {
        for (const Point& p : shape.points) take(p);
    }
    const double r = reach(shape) + kEdge;
    box = {box.x0 - r, box.y0 - r, box.x1 + r, box.y1 + r};
    // NaN loses the comparisons in take, so a shape with only NaN points keeps its starting
    // infinities and is refused here.
    return std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) && std::isfinite(box.y1);
}

std::optional<platform::DesktopRect> clipped(const Box& box, std::uint32_t width, std::uint32_t height) {
    // Rounds outward: 10.3 to 20.2 becomes 10 to 21, a width of 11. A box wholly off the canvas
    // collapses onto an edge and yields nothing.
    const double x0 = std::clamp(std::floor(box.x0), 0.0, double(width));
    const double y0 = std::clamp(std::floor(box.y0), 0.0, double(height));
    const double x1 = std::clamp(std::ceil(box.x1), 0.0, double(width));
    const double y1 = std::clamp(std::ceil(box.y1), 0.0, double(height));
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return platform::DesktopRect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                                 static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)};
}

}  // namespace

std::vector<platform::DesktopRect> overlay_footprint_rects(std::span<const VisibleShape> shapes,
                                                           std::uint32_t width, std::uint32_t height) {
    std::vector<platform::DesktopRect> rects;
    const std::uint32_t band_x = std::min(kFrameBand, width);
    const std::uint32_t band_y = std::min(kFrameBand, height);
    rects.push_back({0, 0, width, band_y});
    if (height > band_y) rects.push_back({0, static_cast<std::int32_t>(height - band_y), width, band_y});
    // The side strips fill only the gap between top and bottom: 88 rows at height 100. At height
    // 10 the bands 0 to 6 and 4 to 10 already cover everything.
    if (height > 2 * band_y) {
        const std::uint32_t middle = height - 2 * band_y;
        rects.push_back({0, static_cast<std::int32_t>(band_y), band_x, middle});
        if (width > band_x)
            rects.push_back({static_cast<std::int32_t>(width - band_x), static_cast<std::int32_t>(band_y),
                             band_x, middle});
    }
    const std::size_t band_count = rects.size();
    Box all{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const VisibleShape& visible : shapes) {
        Box box;
        if (!shape_box(*visible.shape, width, height, box)) continue;
        all = {std::min(all.x0, box.x0), std::min(all.y0, box.y0), std::max(all.x1, box.x1),
               std::max(all.y1, box.y1)};
        if (auto rect = clipped(box, width, height)) rects.push_back(*rect);
    }
    // With 30 boxes, for example, all 30 are dropped and one is added; the frame strips at the
    // front stay.
    if (rects.size() - band_count > kMostBoxes) {
        rects.resize(band_count);
        if (auto rect = clipped(all, width, height)) rects.push_back(*rect);
    }
    return rects;
}

}  // namespace tarvo::client
