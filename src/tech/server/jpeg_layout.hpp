#pragma once

// What a JPEG's markers say about the work of decoding it, read without decoding any pixel.

#include <cstdint>
#include <span>

namespace tarvo::tech {

struct JpegLayout {
    // One baseline frame (SOF0) and no marker that only other codings use: what the client's
    // encoder makes, and the only coding whose decoding costs one pass over the pixels.
    bool baseline = false;
    std::uint32_t scans = 0;  // start-of-scan markers the decoder would reach
};

// Walks the markers the way the decoder does: bytes between segments that are not a marker are
// skipped, not taken as the end. Stops at the end marker, at a marker the decoder would refuse, or
// where the bytes run out; never reads outside `jpeg`.
JpegLayout read_jpeg_layout(std::span<const std::uint8_t> jpeg);

// A tile the technician decodes: baseline, one scan.
bool decodable_tile_layout(const JpegLayout& layout);

}  // namespace tarvo::tech
