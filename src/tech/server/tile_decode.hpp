#pragma once

// JPEG tiles of a frame decoded to RGB, in parallel over the tiles of one frame.

#include <cstdint>
#include <functional>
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

// A Huffman-coded JPEG spends at least a bit on every 8 x 8 block, so a tile that claims more
// pixels than this per byte of JPEG cannot be real: it is dropped before any buffer is made.
constexpr std::uint64_t kMaxPixelsPerJpegByte = 1024;
// What one frame's decoding holds at once, in decoded pixels; a larger frame goes in batches.
constexpr std::uint64_t kDecodeBatchPixels = 16 * 1024 * 1024;
// Decoding work of one frame, in pixels times scans; tiles past it are dropped undecoded.
constexpr std::uint64_t kFrameDecodeWork = 64 * 1024 * 1024;

// Nothing when the JPEG does not decode, declares another size than the tile's w x h, claims
// more pixels than its bytes can hold, or is neither three-component nor 8-bit grey. The size
// is checked before any pixel is decoded.
std::optional<DecodedTile> decode_tile(JpegDecoder& decoder, const Tile& tile);

// Appends the decoded tiles of `run` to `out`, in order, leaving out those that fail or could not
// lie wholly inside a frame of frame_width x frame_height.
void decode_tile_batch(JpegDecoder& decoder, std::span<const Tile> run, std::uint32_t frame_width,
                       std::uint32_t frame_height, std::vector<DecodedTile>& out);

// Decodes the tiles of one frame on the worker pool in batches of at most kDecodeBatchPixels,
// within kFrameDecodeWork, and hands each batch's decoded tiles to `apply` in the tiles' order
// before the next batch is decoded.
using DecodedBatchSink = std::function<void(std::vector<DecodedTile>& batch)>;
void decode_frame_tiles(std::span<const Tile> tiles, std::uint32_t frame_width, std::uint32_t frame_height,
                        const DecodedBatchSink& apply);

// The most that decode_frame_tiles holds at once for these tiles: one batch of pixels, as decoded
// and as RGB.
std::uint64_t decode_peak_bytes(std::span<const Tile> tiles, std::uint32_t frame_width,
                                std::uint32_t frame_height);

// decode_frame_tiles gathered into one list; the result keeps the tiles' order.
std::vector<DecodedTile> decode_tiles(std::span<const Tile> tiles, std::uint32_t frame_width,
                                      std::uint32_t frame_height);

Bytes grey_to_rgb(std::span<const std::uint8_t> grey);

}  // namespace tarvo::tech
