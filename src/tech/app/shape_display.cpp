#include "tech/app/shape_display.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvo::tech {
namespace {

ImVec2 to_window(const Point& p, const ImageRect& image) {
    return ImVec2(image.min.x + p[0] * image.width(), image.min.y + p[1] * image.height());
}

void paint_shape(ImDrawList& draw_list, const Shape& shape, float opacity, const ImageRect& image,
                 float view_scale) {
    if (shape.points.size() < 2) return;
    const ImU32 colour =
        IM_COL32(shape.color[0], shape.color[1], shape.color[2], faded_alpha(shape.color[3], opacity));
    const float stroke = shape_stroke_width(shape.width, view_scale);
    const ImVec2 first = to_window(shape.points.front(), image);
    const ImVec2 last = to_window(shape.points.back(), image);
    switch (shape.kind) {
        case ShapeKind::Pen:
        case ShapeKind::Highlight: {
            // Repeated points (a stroke starts with two) would give the thick line's joins no direction.
            std::vector<ImVec2> path;
            path.reserve(shape.points.size());
            for (const Point& p : shape.points) {
                const ImVec2 w = to_window(p, image);
                if (path.empty() || path.back().x != w.x || path.back().y != w.y) path.push_back(w);
            }
            if (path.size() < 2) break;
            draw_list.AddPolyline(path.data(), static_cast<int>(path.size()), colour, ImDrawFlags_None,
                                  stroke);
            break;
        }
        case ShapeKind::Arrow: {
            const ArrowHead head = arrow_head(first, last, stroke);
            draw_list.AddLine(first, head.base, colour, stroke);
            draw_list.AddTriangleFilled(last, head.left, head.right, colour);
            break;
        }
        case ShapeKind::Rect: {
            const ImVec2 min(std::min(first.x, last.x), std::min(first.y, last.y));
            const ImVec2 max(std::max(first.x, last.x), std::max(first.y, last.y));
            draw_list.AddRect(min, max, colour, 0.0f, ImDrawFlags_None, stroke);
            break;
        }
    }
}

}  // namespace

float shape_stroke_width(float width, float view_scale) {
    return std::max(width * view_scale, 1.5f);
}

std::uint8_t faded_alpha(std::uint8_t alpha, float opacity) {
    const float a = std::clamp(static_cast<float>(alpha) * opacity, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(a);
}

ArrowHead arrow_head(ImVec2 from, ImVec2 to, float stroke_width) {
    const ImVec2 d(to.x - from.x, to.y - from.y);
    const float len = std::max(std::sqrt(d.x * d.x + d.y * d.y), 0.001f);
    const ImVec2 dir(d.x / len, d.y / len);
    const float head = std::min(std::max(stroke_width * 4.5f, 16.0f), len);
    const ImVec2 base(to.x - dir.x * head, to.y - dir.y * head);
    const ImVec2 perp(-dir.y * 0.55f * head, dir.x * 0.55f * head);
    return ArrowHead{base, ImVec2(base.x + perp.x, base.y + perp.y),
                     ImVec2(base.x - perp.x, base.y - perp.y)};
}

void paint_shapes(ImDrawList& draw_list, ShapeList& shapes, const ImageRect& image, float view_scale) {
    expire_shapes(shapes);
    for (const ShapeOpacity& visible : visible_shapes(shapes))
        paint_shape(draw_list, visible.element.get().shape, visible.opacity, image, view_scale);
}

}  // namespace tarvo::tech
