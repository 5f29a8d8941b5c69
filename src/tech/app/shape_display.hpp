#pragma once

// Drawing the technician's shapes over the remote screen image.

#include <cstdint>

#include <imgui.h>

#include "shape_list.hpp"
#include "tech/app/view_geometry.hpp"

namespace tarvo::tech {

// The drawn stroke: the shape's width in monitor pixels at the view's scale, at least 1.5.
float shape_stroke_width(float width, float view_scale);

// The colour's alpha at `opacity`, clamped to 0..255 and truncated.
std::uint8_t faded_alpha(std::uint8_t alpha, float opacity);

struct ArrowHead {
    ImVec2 base;  // where the shaft ends
    ImVec2 left;  // the triangle's other two corners besides the tip
    ImVec2 right;
};

ArrowHead arrow_head(ImVec2 from, ImVec2 to, float stroke_width);

// Expires faded shapes, then draws the rest in list order, clipped by `draw_list`'s clip rect.
void paint_shapes(ImDrawList& draw_list, ShapeList& shapes, const ImageRect& image, float view_scale);

}  // namespace tarvo::tech
