#include "tech/app/view_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvo::tech {
namespace {

// Like f32::min: a NaN operand yields the other one.
float min_ignoring_nan(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}

float clamp01(float v) {
    if (std::isnan(v)) return v;
    return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

ImageFit fit_image(ImageRect available, FrameSize frame) {
    float scale = min_ignoring_nan(available.width() / frame.width, available.height() / frame.height);
    scale = min_ignoring_nan(scale, 1.0f);
    const float w = frame.width * scale;
    const float h = frame.height * scale;
    const float cx = (available.min.x + available.max.x) * 0.5f;
    const float cy = (available.min.y + available.max.y) * 0.5f;
    return ImageFit{scale, ImageRect{{cx - w * 0.5f, cy - h * 0.5f}, {cx + w * 0.5f, cy + h * 0.5f}}};
}

std::int32_t to_i32(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

Point normalised_point(platform::GuiPos pos, const ImageRect& image) {
    return {clamp01((pos.x - image.min.x) / image.width()), clamp01((pos.y - image.min.y) / image.height())};
}

std::pair<std::int32_t, std::int32_t> map_to_remote_pixel(platform::GuiPos pos, const ImageRect& image,
                                                          FrameSize frame) {
    const Point r = normalised_point(pos, image);
    return {to_i32(r[0] * frame.width), to_i32(r[1] * frame.height)};
}

}  // namespace tarvo::tech
