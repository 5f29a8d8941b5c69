#include "tech/app/drawing_tools.hpp"

#include <cmath>

#include "platform/random.hpp"

namespace tarvo::tech {
namespace {

// Freehand points closer than this (horizontal plus vertical distance) to the last one are skipped.
constexpr float kMinPointStep = 0.0008f;
constexpr std::uint8_t kHighlighterAlpha = 90;

bool freehand(ShapeKind kind) {
    return kind == ShapeKind::Pen || kind == ShapeKind::Highlight;
}

bool extend(Shape& shape, Point p) {
    Point& last = shape.points.back();
    if (freehand(shape.kind)) {
        if (std::fabs(p[0] - last[0]) + std::fabs(p[1] - last[1]) <= kMinPointStep) return false;
        shape.points.push_back(p);
        return true;
    }
    if (p[0] == last[0] && p[1] == last[1]) return false;
    last = p;
    return true;
}

}  // namespace

std::optional<Shape> start_shape(Tool tool, Point p, Rgba pen_color, bool keep, std::uint64_t id) {
    Shape shape;
    shape.id = id;
    shape.color = pen_color;
    shape.points = {p, p};
    shape.keep = keep;
    switch (tool) {
        case Tool::Control:
            return std::nullopt;
        case Tool::Pen:
            shape.kind = ShapeKind::Pen;
            shape.width = 5.0f;
            break;
        case Tool::Highlighter:
            shape.kind = ShapeKind::Highlight;
            shape.width = 24.0f;
            shape.color[3] = kHighlighterAlpha;
            break;
        case Tool::Arrow:
            shape.kind = ShapeKind::Arrow;
            shape.width = 6.0f;
            break;
        case Tool::Rectangle:
            shape.kind = ShapeKind::Rect;
            shape.width = 5.0f;
            break;
    }
    return shape;
}

std::vector<TechMsg> drawing_step(Tool tool, const DragReport& drag, DrawingState state) {
    std::vector<TechMsg> out;
    if (drag.started && drag.pos)
        state.drawing = start_shape(tool, *drag.pos, state.pen_color, state.keep_drawings, random_u64());

    // A slow frame can hold the last moves and the release together: the release frame's
    // position still belongs to the shape.
    if ((drag.dragging || drag.stopped) && state.drawing && drag.pos && extend(*state.drawing, *drag.pos) &&
        !drag.stopped) {
        upsert_shape(state.shapes, *state.drawing);
        out.push_back(TechMsg{TechMsg::Draw{*state.drawing}});
    }

    if (drag.stopped && state.drawing) {
        Shape finished = std::move(*state.drawing);
        state.drawing.reset();
        finished.done = true;
        upsert_shape(state.shapes, finished);
        out.push_back(TechMsg{TechMsg::Draw{std::move(finished)}});
    }
    return out;
}

}  // namespace tarvo::tech
