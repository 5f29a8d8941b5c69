/*
 * Turns decoded RGB tiles into a client's RGBA screen image and tracks which rows changed.
 * apply_frame is the path for a whole frame: size check, blit_frame_batch for the pixels, then
 * finish_frame for the version. A caller that decodes in batches can call blit_frame_batch
 * repeatedly and finish_frame once at the end. The shared state is the ClientEntry, whose buffer,
 * size, monitor and changed-row range have to stay consistent with one another, so both steps run
 * under the lock its caller holds.
 */
#include "tech/server/frame_buffer.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "tbb_threads.hpp"

// The shifts in rgb_row_to_rgba take the first byte in memory as the lowest byte of the word; on
// another byte order the channels would be scrambled.
static_assert(std::endian::native == std::endian::little, "pixels are stored as little-endian words");

namespace tarvo::tech {

bool tile_fits(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint32_t frame_width,
               std::uint32_t frame_height) {
    // The sums are made in 64 bits: with x = 4294967295 and w = 2 a 32-bit sum would wrap to 1 and
    // pass. A width of 0 is accepted, a height of 0 is not.
    return std::uint64_t{x} + w <= frame_width && h >= 1 && std::uint64_t{y} + h <= frame_height;
}

bool frame_size_supported(std::uint32_t width, std::uint32_t height) {
    // Both limits matter: 16384 x 16384 respects the side limit but has 268435456 pixels, far over
    // 40000000. Zero sides pass here.
    return width <= kMaxFrameSide && height <= kMaxFrameSide &&
           std::uint64_t{width} * height <= kMaxFramePixels;
}

bool frame_fits_monitors(std::uint32_t width, std::uint32_t height, std::span<const MonitorInfo> monitors) {
    // A frame without pixels passes whatever the monitors are; one with pixels fails when the list
    // is empty.
    if (width == 0 || height == 0) return true;
    return std::any_of(monitors.begin(), monitors.end(), [&](const MonitorInfo& monitor) {
        return width <= monitor.width && height <= monitor.height;
    });
}

namespace {

std::uint32_t load_word(const std::uint8_t* bytes) {
    std::uint32_t word;
    // memcpy rather than a pointer cast, because tile rows can start at any byte address.
    std::memcpy(&word, bytes, 4);
    return word;
}

void store_word(std::uint8_t* bytes, std::uint32_t word) {
    std::memcpy(bytes, &word, 4);
}

// One row of RGB pixels to RGBA with alpha 255; four pixels (three source words) per step.
void rgb_row_to_rgba(const std::uint8_t* source, std::uint8_t* target, std::uint32_t pixels) {
    constexpr std::uint32_t opaque = 0xFF000000u;
    std::uint32_t i = 0;
    // Source bytes R0 G0 B0 R1 | G1 B1 R2 G2 | B2 R3 G3 B3 become a, b and c. Pixel 1, for
    // example, takes R1 from the top of a and G1 B1 from the bottom of b; the neighbour's byte
    // left in the top position is overwritten by the alpha. A step reads exactly 12 bytes, so the
    // last one never runs past the row.
    for (; i + 4 <= pixels; i += 4, source += 12, target += 16) {
        std::uint32_t a = load_word(source), b = load_word(source + 4), c = load_word(source + 8);
        store_word(target, a | opaque);
        store_word(target + 4, (a >> 24) | (b << 8) | opaque);
        store_word(target + 8, (b >> 16) | (c << 16) | opaque);
        store_word(target + 12, (c >> 8) | opaque);
    }
    // The remaining 0 to 3 pixels go byte by byte, since a whole step would read and write beyond
    // the row.
    for (; i < pixels; ++i, source += 3, target += 4) {
        target[0] = source[0];
        target[1] = source[1];
        target[2] = source[2];
        target[3] = 255;
    }
}

}  // namespace

namespace {

// Copies the rows first_row..end_row of the frame from every tile, in list order.
void blit_rows(std::span<std::uint8_t> buffer, std::uint32_t frame_width, std::uint32_t frame_height,
               std::span<const DecodedTile> tiles, std::uint32_t first_row, std::uint32_t end_row) {
    for (const DecodedTile& tile : tiles) {
        // This check also guarantees that tile.y + tile.h below cannot wrap.
        if (!tile_fits(tile.x, tile.y, tile.w, tile.h, frame_width, frame_height)) continue;
        // The row copy trusts w and h for its offsets, so a pixel buffer of any other length is
        // skipped.
        if (tile.rgb.size() != std::size_t{tile.w} * tile.h * 3) continue;
        // Clips the tile to this band: for rows 32..64 and a tile at y = 40 with h = 50, rows
        // 40..64 are copied. A tile outside the band gives from >= to and copies nothing.
        std::uint32_t from = std::max(first_row, tile.y), to = std::min(end_row, tile.y + tile.h);
        for (std::uint32_t y = from; y < to; ++y) {
            rgb_row_to_rgba(tile.rgb.data() + std::size_t{y - tile.y} * tile.w * 3,
                            buffer.data() + (std::size_t{y} * frame_width + tile.x) * 4, tile.w);
        }
    }
}

// Below this many pixels a frame is copied on the calling thread alone.
constexpr std::size_t kParallelBlitPixels = 256 * 1024;
constexpr std::uint32_t kRowsPerTask = 32;

}  // namespace

void blit_tiles(std::span<std::uint8_t> buffer, std::uint32_t frame_width, std::uint32_t frame_height,
                std::span<const DecodedTile> tiles) {
    if (buffer.size() != std::size_t{frame_width} * frame_height * 4) return;
    std::size_t pixels = 0;
    // Counts tiles that blit_rows may skip as well; the sum only chooses between the serial and
    // the parallel path.
    for (const DecodedTile& tile : tiles) pixels += tile.rgb.size() / 3;
    if (pixels < kParallelBlitPixels)
        return blit_rows(buffer, frame_width, frame_height, tiles, 0, frame_height);
    // Bands of rows are disjoint and each keeps the list order, so later tiles still win. The
    // caller holds the state lock: isolation keeps this thread from picking up unrelated work.
    oneapi::tbb::this_task_arena::isolate([&] {
        oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<std::uint32_t>(0, frame_height, kRowsPerTask),
                                  [&](const oneapi::tbb::blocked_range<std::uint32_t>& rows) {
                                      blit_rows(buffer, frame_width, frame_height, tiles, rows.begin(),
                                                rows.end());
                                  });
    });
}

bool buffer_matches(const ClientEntry& entry, std::uint32_t monitor, std::uint32_t width,
                    std::uint32_t height) {
    return entry.framebuffer && entry.frame_width == width && entry.frame_height == height &&
           entry.frame_monitor == monitor;
}

void blit_frame_batch(ClientEntry& entry, std::uint32_t monitor, std::uint32_t width, std::uint32_t height,
                      std::span<const DecodedTile> tiles) {
    // True at most for the first batch of a frame; later batches of the same frame find a matching
    // buffer and keep what earlier ones drew.
    if (!buffer_matches(entry, monitor, width, height)) {
        entry.framebuffer.reset();  // the old image goes before the new one is made
        // Zeroed, so areas no tile has covered yet are transparent black.
        entry.framebuffer.emplace(std::size_t{width} * height * 4, std::uint8_t{0});
        entry.frame_width = width;
        entry.frame_height = height;
        entry.frame_monitor = monitor;
        entry.changed_since = 0;  // no version shows this buffer yet
    }
    blit_tiles(*entry.framebuffer, width, height, tiles);
    for (const DecodedTile& tile : tiles) {
        if (!tile_fits(tile.x, tile.y, tile.w, tile.h, width, height)) continue;
        // An empty range is stored as bottom <= top. Otherwise the range grows to the union: rows
        // 10..20 and then 40..50 give 10..50, including the untouched rows between.
        const bool none_yet = entry.changed_bottom <= entry.changed_top;
        entry.changed_top = none_yet ? tile.y : std::min(entry.changed_top, tile.y);
        entry.changed_bottom = none_yet ? tile.y + tile.h : std::max(entry.changed_bottom, tile.y + tile.h);
    }
}

void finish_frame(ClientEntry& entry, std::uint32_t monitor, std::uint32_t width, std::uint32_t height,
                  bool any_tile) {
    // If any tile was decoded, blit_frame_batch has already made the buffer match. Without one, a
    // buffer of another size or monitor would be shown as this frame, so it is dropped.
    if (!any_tile && !buffer_matches(entry, monitor, width, height)) entry.framebuffer.reset();
    // fetch_add returns the value before the increment, and that value becomes this image's
    // version.
    entry.frame_version = frame_version_counter.fetch_add(1);
    entry.changed_until = entry.frame_version;
}

void apply_frame(ClientEntry& entry, std::uint32_t monitor, std::uint32_t width, std::uint32_t height,
                 std::span<const DecodedTile> tiles) {
    // Tested before blit_frame_batch allocates width x height x 4 bytes. This path returns before
    // finish_frame, so no new version is taken.
    if (!frame_size_supported(width, height)) {
        entry.framebuffer.reset();
        return;
    }
    if (!tiles.empty()) blit_frame_batch(entry, monitor, width, height, tiles);
    finish_frame(entry, monitor, width, height, !tiles.empty());
}

}  // namespace tarvo::tech
