#pragma once

// Where the remote screen image sits in the panel and how window positions map onto it.

#include <cstdint>
#include <utility>

#include "messages.hpp"
#include "platform/gui_input.hpp"

namespace tarvo::tech {

struct ImageRect {
    platform::GuiPos min;
    platform::GuiPos max;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    // Edges count as inside.
    bool contains(platform::GuiPos pos) const {
        return min.x <= pos.x && pos.x <= max.x && min.y <= pos.y && pos.y <= max.y;
    }
};

struct FrameSize {
    float width = 0.0f;
    float height = 0.0f;
};

struct ImageFit {
    float scale = 1.0f;
    ImageRect image;
};

// The frame shrunk to fit the available rectangle, never enlarged, centred on it.
ImageFit fit_image(ImageRect available, FrameSize frame);

// Truncates toward zero, saturating at the i32 range; not-a-number gives 0.
std::int32_t to_i32(float value);

// The remote pixel under `pos`; positions outside clamp to the image's edges, and the right and
// bottom edges map to the frame's width and height.
std::pair<std::int32_t, std::int32_t> map_to_remote_pixel(platform::GuiPos pos, const ImageRect& image,
                                                          FrameSize frame);

// `pos` across the image, each axis clamped to 0..1.
Point normalised_point(platform::GuiPos pos, const ImageRect& image);

}  // namespace tarvo::tech
