#pragma once

// JPEG images made for tests, from a pixel function.

#include <cstdint>
#include <functional>

#include "messages.hpp"

namespace tarvo::test {

enum class JpegKind { Rgb, Grey, Cmyk, ProgressiveRgb };

using PixelFunction = std::function<Rgba(std::uint32_t x, std::uint32_t y)>;

Bytes make_jpeg(std::uint32_t width, std::uint32_t height, const PixelFunction& pixel,
                JpegKind kind = JpegKind::Rgb, int quality = 95);

Bytes solid_jpeg(std::uint32_t width, std::uint32_t height, Rgba color, JpegKind kind = JpegKind::Rgb);

// A JPEG of a few hundred bytes whose header claims width x height (16 bits each), as a hostile
// peer would send: its data holds far fewer pixels.
Bytes jpeg_claiming_size(std::uint32_t width, std::uint32_t height);

}  // namespace tarvo::test
