#include "client/capture/tiles.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tbb_threads.hpp"

namespace tarvo::client {
namespace {

constexpr std::size_t bytes_per_pixel = 4;

std::uint32_t blocks_across(std::uint32_t pixels) {
    return pixels / block_size + (pixels % block_size ? 1 : 0);
}

// The rectangles come from the frame's own size, so a short buffer is a fault of the caller.
void expect_frame_bytes(Pixels pixels, std::uint32_t width, std::uint32_t height) {
    if (pixels.size() / bytes_per_pixel / std::max(width, 1u) < height) {
        std::fputs("tiles: pixel data shorter than the frame\n", stderr);
        std::abort();
    }
}

std::vector<TileRect> whole_frame_rects(std::uint32_t width, std::uint32_t height) {
    std::vector<TileRect> rects;
    rects.reserve(blocks_across(height));
    for (std::uint32_t y = 0; y < height; y += block_size)
        rects.push_back({0, y, width, std::min(block_size, height - y)});
    return rects;
}

// Marks the blocks of one band that differ in any row. Rows are walked top to bottom across the
// whole width, so memory is read in order; a row that is equal across the width clears every
// block at once, and a block is compared no further once it is known to have changed.
void mark_changed_blocks(const std::uint8_t* current, const std::uint8_t* previous, std::uint32_t width,
                         std::uint32_t band_height, std::vector<char>& changed) {
    const std::size_t stride = std::size_t{width} * bytes_per_pixel;
    const std::size_t columns = changed.size();
    std::size_t known = 0;
    std::fill(changed.begin(), changed.end(), 0);
    for (std::uint32_t r = 0; r < band_height && known < columns; ++r) {
        const std::uint8_t* cur = current + r * stride;
        const std::uint8_t* prev = previous + r * stride;
        if (std::memcmp(cur, prev, stride) == 0) continue;
        for (std::size_t u = 0; u < columns; ++u) {
            if (changed[u]) continue;
            std::size_t offset = u * block_size * bytes_per_pixel;
            std::size_t length = std::min<std::size_t>(block_size * bytes_per_pixel, stride - offset);
            if (std::memcmp(cur + offset, prev + offset, length) != 0) {
                changed[u] = 1;
                ++known;
            }
        }
    }
}

void append_runs(const std::vector<char>& changed, std::uint32_t width, std::uint32_t y0,
                 std::uint32_t band_height, std::vector<TileRect>& rects) {
    const std::uint32_t columns = static_cast<std::uint32_t>(changed.size());
    std::optional<std::uint32_t> run_start;
    for (std::uint32_t u = 0; u <= columns; ++u) {
        bool is_changed = u < columns && changed[u];
        if (is_changed && !run_start) run_start = u;
        if (!is_changed && run_start) {
            std::uint32_t x = *run_start * block_size;
            std::uint32_t right = std::min<std::uint64_t>(width, std::uint64_t{u} * block_size);
            rects.push_back({x, y0, right - x, band_height});
            run_start.reset();
        }
    }
}

}  // namespace

std::vector<TileRect> changed_tile_rects(Pixels current, Pixels previous, std::uint32_t width,
                                         std::uint32_t height, bool force) {
    if (width == 0 || height == 0) return {};
    expect_frame_bytes(current, width, height);
    if (force || current.size() != previous.size()) return whole_frame_rects(width, height);

    const std::size_t stride = std::size_t{width} * bytes_per_pixel;
    std::vector<TileRect> rects;
    std::vector<char> changed(blocks_across(width));
    for (std::uint32_t y0 = 0; y0 < height; y0 += block_size) {
        std::uint32_t band_height = std::min(block_size, height - y0);
        mark_changed_blocks(current.data() + y0 * stride, previous.data() + y0 * stride, width, band_height,
                            changed);
        append_runs(changed, width, y0, band_height, rects);
    }
    return rects;
}

std::optional<Tile> encode_tile(JpegCompressor& compressor, Pixels frame, std::uint32_t width,
                                const TileRect& rect) {
    const std::size_t stride = std::size_t{width} * bytes_per_pixel;
    bool inside = rect.x <= width && rect.w <= width - rect.x && rect.w > 0 && rect.h > 0 &&
                  (std::size_t{rect.y} + rect.h) * stride <= frame.size();
    if (!inside) {
        std::fputs("tiles: rectangle outside the frame\n", stderr);
        std::abort();
    }
    // The encoder reads the rectangle in place through the frame's row stride: no copy of the pixels.
    const std::uint8_t* first = frame.data() + rect.y * stride + std::size_t{rect.x} * bytes_per_pixel;
    std::optional<Bytes> jpeg =
        compressor.encode_bgrx(first, static_cast<std::uint32_t>(stride), rect.w, rect.h);
    if (!jpeg) return std::nullopt;
    return Tile{rect.x, rect.y, rect.w, rect.h, std::move(*jpeg)};
}

std::vector<Tile> encode_tile_batch(JpegCompressor& compressor, Pixels frame, std::uint32_t width,
                                    std::span<const TileRect> rects) {
    std::vector<Tile> tiles;
    tiles.reserve(rects.size());
    for (const TileRect& rect : rects) {
        if (std::optional<Tile> tile = encode_tile(compressor, frame, width, rect))
            tiles.push_back(std::move(*tile));
    }
    return tiles;
}

namespace {

void copy_rect(Pixels frame, std::uint32_t width, const TileRect& rect, std::span<std::uint8_t> keep) {
    const std::size_t stride = std::size_t{width} * bytes_per_pixel;
    const std::size_t offset = rect.y * stride + std::size_t{rect.x} * bytes_per_pixel;
    const std::size_t row = std::size_t{rect.w} * bytes_per_pixel;
    for (std::uint32_t r = 0; r < rect.h; ++r)
        std::memcpy(keep.data() + offset + r * stride, frame.data() + offset + r * stride, row);
}

}  // namespace

std::vector<Tile> encode_tiles(JpegCompressors& compressors, Pixels frame, std::uint32_t width,
                               std::span<const TileRect> rects, std::span<std::uint8_t> keep) {
    if (!keep.empty() && keep.size() != frame.size()) {
        std::fputs("tiles: kept copy of another length\n", stderr);
        std::abort();
    }
    // Each piece's tiles land in the slot of its first rectangle, so joining the slots in order
    // gives rectangle order whatever worker ran which piece.
    std::vector<std::vector<Tile>> pieces(rects.size());
    lasting_tbb_arena().execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, rects.size(), 1),
            [&](const tbb::blocked_range<std::size_t>& range) {
                std::span<const TileRect> piece = rects.subspan(range.begin(), range.size());
                pieces[range.begin()] = encode_tile_batch(compressors.local(), frame, width, piece);
                // Copied right after encoding, while the rectangle's pixels are still in this core's cache.
                if (!keep.empty())
                    for (const TileRect& rect : piece) copy_rect(frame, width, rect, keep);
            },
            tbb::simple_partitioner{});
    });
    std::size_t total = 0;
    for (const auto& piece : pieces) total += piece.size();
    std::vector<Tile> tiles;
    tiles.reserve(total);
    for (auto& piece : pieces) std::move(piece.begin(), piece.end(), std::back_inserter(tiles));
    return tiles;
}

std::vector<Tile> encode_changed_tiles(JpegCompressors& compressors, Pixels current, Pixels previous,
                                       std::uint32_t width, std::uint32_t height, bool force) {
    std::vector<TileRect> rects = changed_tile_rects(current, previous, width, height, force);
    if (rects.empty()) return {};
    return encode_tiles(compressors, current, width, rects);
}

std::vector<Tile> encode_changed_tiles_keeping(JpegCompressors& compressors, Pixels current, Bytes& previous,
                                               std::uint32_t width, std::uint32_t height, bool force) {
    std::vector<TileRect> rects = changed_tile_rects(current, previous, width, height, force);
    if (previous.size() != current.size()) {
        // The rectangles then cover the whole frame, so every byte is copied below.
        previous.resize(current.size());
        if (rects.empty()) previous.assign(current.begin(), current.end());
    }
    if (rects.empty()) return {};
    return encode_tiles(compressors, current, width, rects, previous);
}

}  // namespace tarvo::client
