#pragma once

// The annotations that one side shows: shapes held by id in order of first arrival; finished shapes
// stay opaque for 4.0 s, fade out over 1.2 s and are removed, unless they are kept.

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "messages.hpp"

namespace tarvo {

using MonotonicClock = std::chrono::steady_clock;
using MonotonicNow = std::function<MonotonicClock::time_point()>;

struct LocalShape {
    Shape shape;
    std::optional<MonotonicClock::time_point> done_at;  // first time this list held it finished
};

// Owned by one thread; no lock. Callers empty it with `shapes.clear()`.
struct ShapeList {
    std::vector<LocalShape> shapes;
    MonotonicNow now = [] { return MonotonicClock::now(); };  // replaced by tests
};

struct ShapeOpacity {
    std::reference_wrapper<const LocalShape> element;
    float opacity = 1.0f;
};

// Inserts the shape, or replaces the one with its id in place.
void upsert_shape(ShapeList& list, Shape shape);
// Removes finished, not kept shapes that have faded out.
void expire_shapes(ShapeList& list);
// The shapes to draw, in list order, with the factor for their colour's alpha (always above 0).
std::vector<ShapeOpacity> visible_shapes(const ShapeList& list);

}  // namespace tarvo
