#pragma once

// JPEG tiles of a frame decoded to RGB, in parallel over the tiles of one frame.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "messages.hpp"

namespace tarvo::tech {

struct DecodedTile {
    Bytes rgb;  // w x h x 3 bytes: red, green, blue, rows top to bottom
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
};

// One TurboJPEG decompressor; not shareable between threads.
class JpegDecoder {
public:
    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;
    void* handle() const { return handle_; }

private:
    void* handle_;
};

// Nothing when the JPEG does not decode, declares another size than the tile's w x h, or is
// neither three-component nor 8-bit grey. The size is checked before any pixel is decoded.
std::optional<DecodedTile> decode_tile(JpegDecoder& decoder, const Tile& tile);

// Appends the decoded tiles of `run` to `out`, in order, leaving out those that fail or could not
// lie wholly inside a frame of frame_width x frame_height.
void decode_tile_batch(JpegDecoder& decoder, std::span<const Tile> run, std::uint32_t frame_width,
                       std::uint32_t frame_height, std::vector<DecodedTile>& out);

// decode_tile_batch over runs of `tiles` on the worker pool; the result keeps the tiles' order.
std::vector<DecodedTile> decode_tiles(std::span<const Tile> tiles, std::uint32_t frame_width,
                                      std::uint32_t frame_height);

Bytes grey_to_rgb(std::span<const std::uint8_t> grey);

}  // namespace tarvo::tech
