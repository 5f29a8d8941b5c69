#pragma once

// The overlay's drawing surface: a premultiplied ARGB32 raster (bytes B, G, R, A in memory on
// little-endian machines) and the rules that paint the technician's annotations on it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "messages.hpp"

typedef struct _cairo_surface cairo_surface_t;

namespace tarvo::client {

class OverlayCanvas {
public:
    // A zeroed canvas of max(width, 1) x max(height, 1); nothing when the raster library cannot
    // make one that size. Running out of memory ends the process.
    static std::optional<OverlayCanvas> create(std::uint32_t width, std::uint32_t height);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::size_t stride() const;
    std::span<const std::uint8_t> pixels() const;  // flushed before it is returned
    cairo_surface_t* surface() const { return surface_.get(); }

private:
    struct SurfaceDeleter {
        void operator()(cairo_surface_t* surface) const;
    };
    OverlayCanvas(cairo_surface_t* surface, std::uint32_t width, std::uint32_t height);

    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface_;
    std::uint32_t width_;
    std::uint32_t height_;
};

struct VisibleShape {
    const Shape* shape;
    float opacity;
};

// The colour's alpha scaled by the fade, rounded half away from zero and clamped to 0..255.
std::uint8_t faded_alpha(std::uint8_t alpha, float opacity);

// Translucent: each colour's own alpha. Opaque: every shape at full alpha (before its fade), for a
// screen that cannot blend, where a translucent highlighter would not show at all.
enum class Colours { Translucent, Opaque };

// Clears the canvas, paints the shapes in order (later ones on top), then the orange frame.
void render_overlay(OverlayCanvas& canvas, std::span<const VisibleShape> shapes,
                    Colours colours = Colours::Translucent);
// The same over a copy of `below` (a canvas of the same size) instead of a cleared canvas.
void render_overlay(OverlayCanvas& canvas, const OverlayCanvas& below, std::span<const VisibleShape> shapes,
                    Colours colours);
// Paints the shapes in order over what the canvas holds, without the frame.
void paint_shapes(OverlayCanvas& canvas, std::span<const VisibleShape> shapes, Colours colours);

}  // namespace tarvo::client
