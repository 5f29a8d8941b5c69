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

// Marks the blocks of one band that differ in any row, among the candidates (every block without
// them). Rows are walked top to bottom, so memory is read in order; within a row, each run of
// candidates is compared at once, a run that is equal clears all its blocks, and a block is
// compared no further once it is known to have changed.
void mark_changed_blocks(const std::uint8_t* current, const std::uint8_t* previous, std::uint32_t width,
                         std::uint32_t band_height, const char* candidates, std::vector<char>& changed) {
    const std::size_t stride = std::size_t{width} * bytes_per_pixel;
    const std::size_t columns = changed.size();
    const std::size_t block_bytes = block_size * bytes_per_pixel;
    struct Run {
        std::size_t first, last;  // columns [first, last)
    };
    std::vector<Run> runs;
    for (std::size_t u = 0; u < columns;) {
        if (candidates && !candidates[u]) {
            ++u;
            continue;
        }
        const std::size_t first = u;
        while (u < columns && (!candidates || candidates[u])) ++u;
        runs.push_back({first, u});
    }
    std::size_t wanted = 0;
    for (const Run& run : runs) wanted += run.last - run.first;
    std::fill(changed.begin(), changed.end(), 0);
    std::size_t known = 0;
    for (std::uint32_t r = 0; r < band_height && known < wanted; ++r) {
        const std::uint8_t* cur = current + r * stride;
        const std::uint8_t* prev = previous + r * stride;
        for (const Run& run : runs) {
            const std::size_t begin = run.first * block_bytes;
            const std::size_t end = std::min(stride, run.last * block_bytes);
            if (std::memcmp(cur + begin, prev + begin, end - begin) == 0) continue;
            for (std::size_t u = run.first; u < run.last; ++u) {
                if (changed[u]) continue;
                std::size_t offset = u * block_bytes;
                std::size_t length = std::min(block_bytes, stride - offset);
                if (std::memcmp(cur + offset, prev + offset, length) != 0) {
                    changed[u] = 1;
                    ++known;
                }
            }
        }
    }
}

// One flag per block, band after band: whether it meets one of the rectangles.
std::vector<char> blocks_met(std::span<const TileRect> rects, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t columns = blocks_across(width);
    std::vector<char> met(std::size_t{columns} * blocks_across(height));
    for (const TileRect& rect : rects) {
        if (rect.x >= width || rect.y >= height || rect.w == 0 || rect.h == 0) continue;
        const std::uint32_t right = rect.x + std::min(rect.w, width - rect.x);
        const std::uint32_t bottom = rect.y + std::min(rect.h, height - rect.y);
        for (std::uint32_t g = rect.y / block_size; g < blocks_across(bottom); ++g)
            std::fill_n(met.begin() + std::size_t{g} * columns + rect.x / block_size,
                        blocks_across(right) - rect.x / block_size, 1);
    }
    return met;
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
                                         std::uint32_t height, bool force, Damage damage) {
    if (width == 0 || height == 0) return {};
    expect_frame_bytes(current, width, height);
    if (force || current.size() != previous.size()) return whole_frame_rects(width, height);

    const std::size_t stride = std::size_t{width} * bytes_per_pixel;
    const std::uint32_t columns = blocks_across(width);
    const std::vector<char> candidates = damage ? blocks_met(*damage, width, height) : std::vector<char>();
    std::vector<TileRect> rects;
    std::vector<char> changed(columns);
    for (std::uint32_t y0 = 0; y0 < height; y0 += block_size) {
        const char* band_candidates = nullptr;
        if (damage) {
            band_candidates = candidates.data() + std::size_t{y0 / block_size} * columns;
            if (std::find(band_candidates, band_candidates + columns, 1) == band_candidates + columns)
                continue;
        }
        std::uint32_t band_height = std::min(block_size, height - y0);
        mark_changed_blocks(current.data() + y0 * stride, previous.data() + y0 * stride, width, band_height,
                            band_candidates, changed);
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

namespace {

// Below this many pixels a piece is not worth a worker's wake-up: a frame that small is encoded on
// the calling thread, and a larger one is cut into pieces of at least this much.
constexpr std::uint64_t piece_pixels = 16 * block_size * block_size;

std::uint64_t area(const TileRect& rect) {
    return std::uint64_t{rect.w} * rect.h;
}

// Where each piece of the rectangle list ends: at most `workers` contiguous runs of about equal
// area, so each worker is handed one piece and the tiles stay in order when joined.
std::vector<std::size_t> piece_ends(std::span<const TileRect> rects, std::size_t workers) {
    std::uint64_t total = 0;
    for (const TileRect& rect : rects) total += area(rect);
    const std::size_t count =
        std::clamp<std::uint64_t>(total / piece_pixels, 1, std::max<std::size_t>(workers, 1));
    std::vector<std::size_t> ends;
    ends.reserve(count);
    std::uint64_t done = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        done += area(rects[i]);
        // Piece k ends once the area up to here reaches k + 1 shares of the total.
        if (done * count >= total * (ends.size() + 1) || i + 1 == rects.size()) ends.push_back(i + 1);
    }
    return ends;
}

void encode_piece(JpegCompressor& compressor, Pixels frame, std::uint32_t width,
                  std::span<const TileRect> piece, std::span<std::uint8_t> keep, std::vector<Tile>& tiles) {
    tiles = encode_tile_batch(compressor, frame, width, piece);
    // Copied right after encoding, while the rectangle's pixels are still in this core's cache.
    if (!keep.empty())
        for (const TileRect& rect : piece) copy_rect(frame, width, rect, keep);
}

}  // namespace

std::vector<Tile> encode_tiles(JpegCompressors& compressors, Pixels frame, std::uint32_t width,
                               std::span<const TileRect> rects, std::span<std::uint8_t> keep) {
    if (!keep.empty() && keep.size() != frame.size()) {
        std::fputs("tiles: kept copy of another length\n", stderr);
        std::abort();
    }
    if (rects.empty()) return {};
    tbb::task_arena& arena = lasting_small_tbb_arena();
    const std::vector<std::size_t> ends =
        piece_ends(rects, static_cast<std::size_t>(arena.max_concurrency()));
    std::vector<std::vector<Tile>> pieces(ends.size());
    auto run_piece = [&](std::size_t k) {
        const std::size_t begin = k == 0 ? 0 : ends[k - 1];
        encode_piece(compressors.local(), frame, width, rects.subspan(begin, ends[k] - begin), keep,
                     pieces[k]);
    };
    if (ends.size() == 1) {
        run_piece(0);  // no worker woken for a small change
    } else {
        arena.execute([&] {
            tbb::parallel_for(
                tbb::blocked_range<std::size_t>(0, ends.size(), 1),
                [&](const tbb::blocked_range<std::size_t>& range) {
                    for (std::size_t k = range.begin(); k != range.end(); ++k) run_piece(k);
                },
                tbb::simple_partitioner{});
        });
    }
    std::size_t total = 0;
    for (const auto& piece : pieces) total += piece.size();
    std::vector<Tile> tiles;
    tiles.reserve(total);
    for (auto& piece : pieces) std::move(piece.begin(), piece.end(), std::back_inserter(tiles));
    return tiles;
}

std::vector<Tile> encode_changed_tiles(JpegCompressors& compressors, Pixels current, Pixels previous,
                                       std::uint32_t width, std::uint32_t height, bool force, Damage damage) {
    std::vector<TileRect> rects = changed_tile_rects(current, previous, width, height, force, damage);
    if (rects.empty()) return {};
    return encode_tiles(compressors, current, width, rects);
}

std::vector<Tile> encode_changed_tiles_keeping(JpegCompressors& compressors, Pixels current, Bytes& previous,
                                               std::uint32_t width, std::uint32_t height, bool force,
                                               Damage damage) {
    std::vector<TileRect> rects = changed_tile_rects(current, previous, width, height, force, damage);
    if (previous.size() != current.size()) {
        // The rectangles then cover the whole frame, so every byte is copied below.
        previous.resize(current.size());
        if (rects.empty()) previous.assign(current.begin(), current.end());
    }
    if (rects.empty()) return {};
    return encode_tiles(compressors, current, width, rects, previous);
}

}  // namespace tarvo::client
