#pragma once

// The drawing tools: a drag over the remote screen image builds a shape in normalised
// coordinates, kept in the technician's own list and sent to the client at every change.

#include <cstdint>
#include <optional>
#include <vector>

#include "messages.hpp"
#include "shape_list.hpp"
#include "tech/app/tool.hpp"

namespace tarvo::tech {

// What the toolkit reports for the image area this frame; `pos` is the pointer normalised to the
// image, absent when the toolkit has no pointer position.
struct DragReport {
    bool started = false;
    bool dragging = false;
    bool stopped = false;
    std::optional<Point> pos;
};

struct DrawingState {
    std::optional<Shape>& drawing;
    ShapeList& shapes;
    Rgba pen_color;
    bool keep_drawings;
};

// The shape a drawing tool starts at `p`; nothing for the control tool.
std::optional<Shape> start_shape(Tool tool, Point p, Rgba pen_color, bool keep, std::uint64_t id);

// One frame of drawing; the messages to send, in order.
std::vector<TechMsg> drawing_step(Tool tool, const DragReport& drag, DrawingState state);

}  // namespace tarvo::tech
