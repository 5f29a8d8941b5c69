#pragma once

// Which 64 x 64 blocks of a grab changed since the previous one, merged into runs within one
// block row, and their JPEG tiles, encoded in parallel.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <tbb/enumerable_thread_specific.h>

#include "client/capture/jpeg_compressor.hpp"
#include "messages.hpp"

namespace tarvo::client {

inline constexpr std::uint32_t block_size = 64;

struct TileRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    bool operator==(const TileRect&) const = default;
};

using Pixels = std::span<const std::uint8_t>;  // width x height x 4 bytes, stride width x 4

// One compressor per worker of the data-parallel pool, made on first use and kept for later frames.
using JpegCompressors = tbb::enumerable_thread_specific<JpegCompressor>;

// Where the grab may differ from the previous one, when the screen says so: blocks that meet none of
// these rectangles are taken as unchanged without being compared. Nothing: every block is compared.
using Damage = std::optional<std::span<const TileRect>>;

// The rectangles to encode, bands top to bottom, left to right within a band. The whole frame (one
// rectangle per band) when `force` is set or the grabs differ in length.
std::vector<TileRect> changed_tile_rects(Pixels current, Pixels previous, std::uint32_t width,
                                         std::uint32_t height, bool force, Damage damage = std::nullopt);

// Nothing when the encoder fails.
std::optional<Tile> encode_tile(JpegCompressor& compressor, Pixels frame, std::uint32_t width,
                                const TileRect& rect);

// The successes of one piece of the rectangle list, in its order.
std::vector<Tile> encode_tile_batch(JpegCompressor& compressor, Pixels frame, std::uint32_t width,
                                    std::span<const TileRect> rects);

// Encodes the rectangles on the worker pool; the tiles in rectangle order, failures left out.
// With `keep` (as long as the frame), each rectangle's pixels are also copied into it.
std::vector<Tile> encode_tiles(JpegCompressors& compressors, Pixels frame, std::uint32_t width,
                               std::span<const TileRect> rects, std::span<std::uint8_t> keep = {});

// The tiles of one frame; empty when nothing changed. Blocks until every tile is encoded.
std::vector<Tile> encode_changed_tiles(JpegCompressors& compressors, Pixels current, Pixels previous,
                                       std::uint32_t width, std::uint32_t height, bool force,
                                       Damage damage = std::nullopt);

// The same, and `previous` made equal to `current`: only the rectangles are copied, since the
// blocks outside them are equal already.
std::vector<Tile> encode_changed_tiles_keeping(JpegCompressors& compressors, Pixels current, Bytes& previous,
                                               std::uint32_t width, std::uint32_t height, bool force,
                                               Damage damage = std::nullopt);

}  // namespace tarvo::client
