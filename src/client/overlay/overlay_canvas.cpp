/*
 * Paints annotation shapes, whose points are fractions of the canvas size, into the pixels of a
 * cairo image surface. render_overlay builds a complete picture, from a cleared canvas or a copy
 * of another one, and ends with the border, while paint_shapes only adds to what is there. Both
 * reach draw_shape, which scales the points, sets the colour and picks the routine for the shape's
 * kind. Every pass makes its own cairo context, so nothing but the pixels carries over from one
 * pass to the next.
 */
#include "client/overlay/overlay_canvas.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace tarvo::client {
namespace {

struct CairoDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using CairoContext = std::unique_ptr<cairo_t, CairoDeleter>;

struct Vec {
    double x;
    double y;
};

Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y};
}
Vec operator*(Vec a, double k) {
    return {a.x * k, a.y * k};
}

// Joins sharper than about 29 degrees would be bevelled at this limit; the border's right angles
// need a ratio of only 1.41 and stay pointed.
constexpr double kMiterLimit = 4.0;

// Cairo takes the colour unpremultiplied and multiplies the alpha in itself, so scaling the
// channels here would darken the result.
void set_straight_colour(cairo_t* cr, const Rgba& color, std::uint8_t alpha) {
    cairo_set_source_rgba(cr, color[0] / 255.0, color[1] / 255.0, color[2] / 255.0, alpha / 255.0);
}

// Sets the whole stroke style at once because the shapes of a pass share one context and would
// otherwise inherit the previous shape's settings.
void prepare_stroke(cairo_t* cr, double width, cairo_line_cap_t cap, cairo_line_join_t join) {
    cairo_set_line_width(cr, width);
    cairo_set_miter_limit(cr, kMiterLimit);
    cairo_set_line_cap(cr, cap);
    cairo_set_line_join(cr, join);
    cairo_set_dash(cr, nullptr, 0, 0.0);
}

// Wire data may hold NaN or infinities; a raster context that saw one stays broken, so such
// shapes are skipped before they reach it.
bool all_finite(const Shape& shape) {
    if (!std::isfinite(shape.width)) return false;
    return std::all_of(shape.points.begin(), shape.points.end(),
                       [](const Point& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); });
}

void draw_freehand(cairo_t* cr, const Shape& shape, std::span<const Vec> pts) {
    if (pts.empty()) return;
    // A path with nothing but a starting point strokes to nothing, so a single tap is filled as a
    // disc as wide as the pen.
    if (pts.size() == 1) {
        cairo_new_path(cr);
        cairo_arc(cr, pts[0].x, pts[0].y, shape.width / 2.0, 0.0, 2.0 * std::numbers::pi);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
        return;
    }
    cairo_new_path(cr);
    cairo_move_to(cr, pts[0].x, pts[0].y);
    for (std::size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
    prepare_stroke(cr, shape.width, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void draw_arrow(cairo_t* cr, const Shape& shape, std::span<const Vec> pts) {
    if (pts.size() < 2) return;
    const Vec p0 = pts.front();
    const Vec p1 = pts.back();
    const Vec d = p1 - p0;
    // The floor keeps the division below defined when both ends coincide; the direction is then
    // zero and the head shrinks to almost nothing.
    const double len = std::max(std::hypot(d.x, d.y), 0.001);
    const Vec dir = d * (1.0 / len);
    // Width 2 gives 9, raised to 16; width 10 gives 45. On an arrow only 30 long that 45 becomes
    // 30, so the head's base never falls behind the start point.
    const double head = std::min(std::max(shape.width * 4.5, 16.0), len);
    const Vec base = p1 - dir * head;
    // The direction turned by a quarter, scaled to half the head's breadth: a head 45 long is 49.5
    // across at its base.
    const Vec perp = Vec{-dir.y, dir.x} * (0.55 * head);

    cairo_new_path(cr);
    cairo_move_to(cr, p0.x, p0.y);
    // The shaft stops at the head's base, since a thick line drawn up to p1 would blunt the tip.
    cairo_line_to(cr, base.x, base.y);
    prepare_stroke(cr, shape.width, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);

    const Vec left = base + perp;
    const Vec right = base - perp;
    cairo_new_path(cr);
    cairo_move_to(cr, p1.x, p1.y);
    cairo_line_to(cr, left.x, left.y);
    cairo_line_to(cr, right.x, right.y);
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
}

void stroke_closed_rect(cairo_t* cr, Vec lo, Vec hi) {
    cairo_new_path(cr);
    cairo_move_to(cr, lo.x, lo.y);
    cairo_line_to(cr, hi.x, lo.y);
    cairo_line_to(cr, hi.x, hi.y);
    cairo_line_to(cr, lo.x, hi.y);
    // Closing the path joins the last corner like the others; a plain line back to the start would
    // leave two butt ends there.
    cairo_close_path(cr);
    cairo_stroke(cr);
}

void draw_rect(cairo_t* cr, const Shape& shape, std::span<const Vec> pts) {
    if (pts.size() < 2) return;
    const Vec a = pts.front();
    const Vec b = pts.back();
    const Vec lo{std::min(a.x, b.x), std::min(a.y, b.y)};
    Vec hi{std::max(a.x, b.x), std::max(a.y, b.y)};
    // A horizontal, vertical or zero-size drag still gets a one-pixel extent. shape_box in the
    // footprint code applies the same minimum.
    hi = {std::max(hi.x, lo.x + 1.0), std::max(hi.y, lo.y + 1.0)};
    // Finite fractions can still overflow once scaled in float: 1e38 times 1920 is infinite.
    if (!std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(hi.x) || !std::isfinite(hi.y)) return;
    prepare_stroke(cr, shape.width, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_ROUND);
    stroke_closed_rect(cr, lo, hi);
}

void draw_shape(cairo_t* cr, const VisibleShape& visible, std::uint32_t canvas_width,
                std::uint32_t canvas_height, Colours colours) {
    const Shape& shape = *visible.shape;
    if (!all_finite(shape)) return;
    std::vector<Vec> pts;
    pts.reserve(shape.points.size());
    for (const Point& p : shape.points) {
        pts.push_back({static_cast<double>(p[0] * static_cast<float>(canvas_width)),
                       static_cast<double>(p[1] * static_cast<float>(canvas_height))});
    }
    // Opaque lifts any visible alpha to 255 but leaves 0 invisible. With alpha 90 and opacity 0.5,
    // the result is 128 in Opaque and 45 in Translucent.
    const std::uint8_t alpha = colours == Colours::Opaque && shape.color[3] != 0 ? 255 : shape.color[3];
    set_straight_colour(cr, shape.color, faded_alpha(alpha, visible.opacity));
    switch (shape.kind) {
        case ShapeKind::Pen:
        case ShapeKind::Highlight:
            draw_freehand(cr, shape, pts);
            break;
        case ShapeKind::Arrow:
            draw_arrow(cr, shape, pts);
            break;
        case ShapeKind::Rect:
            draw_rect(cr, shape, pts);
            break;
    }
}

void draw_frame_border(cairo_t* cr, std::uint32_t width, std::uint32_t height) {
    // The 4-pixel stroke is centred 2 pixels inside the edge, so on a canvas 100 wide the right
    // side covers 96 to 100. Canvases under 4 pixels on either axis get no border.
    const double right = static_cast<double>(width) - 2.0;
    const double bottom = static_cast<double>(height) - 2.0;
    if (right < 2.0 || bottom < 2.0) return;
    cairo_set_source_rgba(cr, 1.0, 120.0 / 255.0, 0.0, 210.0 / 255.0);
    prepare_stroke(cr, 4.0, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER);
    stroke_closed_rect(cr, {2.0, 2.0}, {right, bottom});
}

}  // namespace

void OverlayCanvas::SurfaceDeleter::operator()(cairo_surface_t* surface) const {
    cairo_surface_destroy(surface);
}

OverlayCanvas::OverlayCanvas(cairo_surface_t* surface, std::uint32_t width, std::uint32_t height)
    : surface_(surface), width_(width), height_(height) {}

std::optional<OverlayCanvas> OverlayCanvas::create(std::uint32_t width, std::uint32_t height) {
    width = std::max(width, 1u);
    height = std::max(height, 1u);
    constexpr std::uint32_t kLargest = 32767;  // the raster library's limit per axis
    if (width > kLargest || height > kLargest) return std::nullopt;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    // Cairo reports failure through the status of the surface it returns, never through a null
    // pointer, so this check is the only sign of it.
    const cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_NO_MEMORY) {
        std::fputs("out of memory for the overlay canvas\n", stderr);
        std::abort();
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    return OverlayCanvas(surface, width, height);
}

std::size_t OverlayCanvas::stride() const {
    return static_cast<std::size_t>(cairo_image_surface_get_stride(surface_.get()));
}

// The view points into the surface's own memory: it ends with the canvas, and later drawing
// changes what it shows.
std::span<const std::uint8_t> OverlayCanvas::pixels() const {
    cairo_surface_flush(surface_.get());
    const std::uint8_t* data = cairo_image_surface_get_data(surface_.get());
    return {data, stride() * height_};
}

std::uint8_t faded_alpha(std::uint8_t alpha, float opacity) {
    const float scaled = std::round(static_cast<float>(alpha) * opacity);
    // Converting NaN or a negative value to an unsigned byte would be undefined, and the negated
    // comparison catches both.
    if (!(scaled > 0.0f)) return 0;  // also NaN
    return static_cast<std::uint8_t>(std::min(scaled, 255.0f));
}

namespace {

void start_painting(cairo_t* cr) {
    // The callers that clear or copy first have switched the operator on this context; left in
    // place, shapes would erase or replace pixels instead of blending.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

void draw_shapes(cairo_t* cr, const OverlayCanvas& canvas, std::span<const VisibleShape> shapes,
                 Colours colours) {
    for (const VisibleShape& visible : shapes)
        draw_shape(cr, visible, canvas.width(), canvas.height(), colours);
}

}  // namespace

void render_overlay(OverlayCanvas& canvas, std::span<const VisibleShape> shapes, Colours colours) {
    CairoContext cr(cairo_create(canvas.surface()));
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr.get());
    start_painting(cr.get());
    draw_shapes(cr.get(), canvas, shapes, colours);
    draw_frame_border(cr.get(), canvas.width(), canvas.height());
    cairo_surface_flush(canvas.surface());
}

void render_overlay(OverlayCanvas& canvas, const OverlayCanvas& below, std::span<const VisibleShape> shapes,
                    Colours colours) {
    CairoContext cr(cairo_create(canvas.surface()));
    // SOURCE replaces every pixel, transparent ones included, so nothing of the canvas's previous
    // picture shows through the copy.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr.get(), below.surface(), 0.0, 0.0);
    cairo_paint(cr.get());
    start_painting(cr.get());
    draw_shapes(cr.get(), canvas, shapes, colours);
    draw_frame_border(cr.get(), canvas.width(), canvas.height());
    cairo_surface_flush(canvas.surface());
}

// Since nothing is cleared, a translucent shape passed in a second time comes out denser; pass
// only shapes the canvas does not hold yet.
void paint_shapes(OverlayCanvas& canvas, std::span<const VisibleShape> shapes, Colours colours) {
    CairoContext cr(cairo_create(canvas.surface()));
    start_painting(cr.get());
    draw_shapes(cr.get(), canvas, shapes, colours);
    cairo_surface_flush(canvas.surface());
}

}  // namespace tarvo::client
