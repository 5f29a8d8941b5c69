#pragma once

// One TurboJPEG compressor with its reusable output buffer: the client's JPEG encoder for
// BGRX pixels at quality 70 with 4:2:0 chroma.

#include <cstdint>
#include <optional>
#include <span>

#include "messages.hpp"

namespace tarvo::client {

class JpegCompressor {
public:
    JpegCompressor();
    ~JpegCompressor();
    JpegCompressor(const JpegCompressor&) = delete;
    JpegCompressor& operator=(const JpegCompressor&) = delete;

    // Encodes width x height pixels whose rows lie `stride` bytes apart, starting at `first_pixel`.
    // Nothing on any encoder error (also for sizes past JPEG's limits).
    std::optional<Bytes> encode_bgrx(const std::uint8_t* first_pixel, std::uint32_t stride,
                                     std::uint32_t width, std::uint32_t height);

private:
    void* handle_ = nullptr;           // tjhandle; null when TurboJPEG could not be set up
    unsigned char* output_ = nullptr;  // tjAlloc'd, grown to the largest tile seen
    unsigned long output_capacity_ = 0;
};

}  // namespace tarvo::client
