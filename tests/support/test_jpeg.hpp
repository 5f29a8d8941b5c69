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

}  // namespace tarvo::test
