#pragma once

// What a JPEG's markers say about the work of decoding it, read without decoding any pixel.

#include <cstdint>
#include <span>

namespace tarvo::tech {

struct JpegLayout {
    bool huffman = false;     // baseline, extended or progressive Huffman coding, and nothing else
    std::uint32_t scans = 0;  // start-of-scan markers
};

// Stops at the end marker or where the bytes run out; never reads outside `jpeg`.
JpegLayout read_jpeg_layout(std::span<const std::uint8_t> jpeg);

}  // namespace tarvo::tech
