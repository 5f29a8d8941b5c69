#include "shape_list.hpp"

#include <algorithm>

namespace tarvo {
namespace {

using namespace std::chrono_literals;

constexpr auto kOpaqueFor = 4s;
constexpr auto kRemovedAfter = 5200ms;

MonotonicClock::duration elapsed_since(const MonotonicNow& now, MonotonicClock::time_point done_at) {
    return std::max(now() - done_at, MonotonicClock::duration::zero());
}

float fading_opacity(MonotonicClock::duration elapsed) {
    const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - whole_seconds);
    const float past_opaque = static_cast<float>(nanoseconds.count()) / 1'000'000'000.0f +
                              static_cast<float>(whole_seconds.count() - 4);
    return std::clamp(1.0f + past_opaque / -1.2f, 0.0f, 1.0f);
}

}  // namespace

void upsert_shape(ShapeList& list, Shape shape) {
    const auto now = list.now();
    auto held = std::find_if(list.shapes.begin(), list.shapes.end(),
                             [&](const LocalShape& element) { return element.shape.id == shape.id; });
    if (held == list.shapes.end()) {
        const bool done = shape.done;
        list.shapes.push_back(LocalShape{std::move(shape), done ? std::optional(now) : std::nullopt});
        return;
    }
    if (shape.done && !held->done_at) held->done_at = now;
    held->shape = std::move(shape);
}

void expire_shapes(ShapeList& list) {
    std::erase_if(list.shapes, [&](const LocalShape& element) {
        return !element.shape.keep && element.done_at &&
               elapsed_since(list.now, *element.done_at) >= kRemovedAfter;
    });
}

std::vector<ShapeOpacity> visible_shapes(const ShapeList& list) {
    std::vector<ShapeOpacity> visible;
    visible.reserve(list.shapes.size());
    for (const LocalShape& element : list.shapes) {
        float opacity = 1.0f;
        if (element.done_at && !element.shape.keep) {
            const auto elapsed = elapsed_since(list.now, *element.done_at);
            if (elapsed > kOpaqueFor) opacity = fading_opacity(elapsed);
        }
        if (opacity > 0.0f) visible.push_back(ShapeOpacity{element, opacity});
    }
    return visible;
}

}  // namespace tarvo
