#include "support/test_jpeg.hpp"

#include <turbojpeg.h>

#include <memory>
#include <stdexcept>

namespace tarvo::test {

Bytes make_jpeg(std::uint32_t width, std::uint32_t height, const PixelFunction& pixel, JpegKind kind,
                int quality) {
    Bytes pixels(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            Rgba c = pixel(x, y);
            auto* p = &pixels[(std::size_t{y} * width + x) * 4];
            if (kind == JpegKind::Cmyk) {
                p[0] = static_cast<std::uint8_t>(255 - c[0]);
                p[1] = static_cast<std::uint8_t>(255 - c[1]);
                p[2] = static_cast<std::uint8_t>(255 - c[2]);
                p[3] = 0;
            } else {
                p[0] = c[0];
                p[1] = c[1];
                p[2] = c[2];
                p[3] = 255;
            }
        }
    std::unique_ptr<void, int (*)(tjhandle)> compressor(tjInitCompress(), tjDestroy);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    int format = kind == JpegKind::Cmyk ? TJPF_CMYK : TJPF_RGBX;
    int subsampling = kind == JpegKind::Grey ? TJSAMP_GRAY : TJSAMP_420;
    if (tjCompress2(compressor.get(), pixels.data(), static_cast<int>(width), 0, static_cast<int>(height),
                    format, &jpeg, &size, subsampling, quality,
                    kind == JpegKind::ProgressiveRgb ? TJFLAG_PROGRESSIVE : 0) != 0)
        throw std::runtime_error(tjGetErrorStr2(compressor.get()));
    Bytes result(jpeg, jpeg + size);
    tjFree(jpeg);
    return result;
}

Bytes solid_jpeg(std::uint32_t width, std::uint32_t height, Rgba color, JpegKind kind) {
    return make_jpeg(
        width, height, [color](std::uint32_t, std::uint32_t) { return color; }, kind);
}

Bytes jpeg_claiming_size(std::uint32_t width, std::uint32_t height) {
    Bytes jpeg = solid_jpeg(16, 16, Rgba{9, 9, 9, 255});
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // baseline frame header: length, precision, size
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
        }
    return jpeg;
}

}  // namespace tarvo::test
