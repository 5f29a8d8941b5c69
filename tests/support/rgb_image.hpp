#pragma once

// A screenshot as plain RGB pixels, and the comparisons the end-to-end tests make on it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tarvo::test {

using Rgb = std::array<std::uint8_t, 3>;

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 3, top row first

    bool empty() const { return width <= 0 || height <= 0; }
    Rgb at(int x, int y) const;
    RgbImage crop(const PixelRect& rect) const;
    bool save_png(const std::filesystem::path& path) const;  // through ImageMagick
};

// Mean absolute difference per channel (0..255) between two images of the same size.
double mean_abs_difference(const RgbImage& a, const RgbImage& b);

// Number of pixels that differ by more than `tolerance` in some channel (all, when the sizes differ).
int count_changed(const RgbImage& a, const RgbImage& b, int tolerance);

// Where `needle` sits inside `haystack` (top-left corner), when some placement has a mean
// difference below `max_difference`; tried coarse first, so that a whole window is searched quickly.
std::optional<std::array<int, 2>> find_subimage(const RgbImage& haystack, const RgbImage& needle,
                                                double max_difference);

// Number of pixels inside `rect` whose colour is within `tolerance` (per channel) of `colour`.
int count_colour(const RgbImage& image, const PixelRect& rect, Rgb colour, int tolerance);

// The bounding box of the pixels within `tolerance` of `colour`, when there is any.
std::optional<PixelRect> colour_bounds(const RgbImage& image, Rgb colour, int tolerance);

// Connected areas of pixels within `tolerance` of `colour` inside `region`, at least
// `min_width` x `min_height`, in reading order (top to bottom, then left to right).
std::vector<PixelRect> colour_blobs(const RgbImage& image, const PixelRect& region, Rgb colour, int tolerance,
                                    int min_width, int min_height);

}  // namespace tarvo::test
