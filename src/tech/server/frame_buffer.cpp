#include "tech/server/frame_buffer.hpp"

namespace tarvo::tech {

bool tile_fits(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint32_t frame_width,
               std::uint32_t frame_height) {
    return std::uint64_t{x} + w <= frame_width && h >= 1 && std::uint64_t{y} + h <= frame_height;
}

bool frame_size_supported(std::uint32_t width, std::uint32_t height) {
    return std::uint64_t{width} * height * 4 < (std::uint64_t{1} << 32);
}

void blit_tiles(std::span<std::uint8_t> buffer, std::uint32_t frame_width, std::uint32_t frame_height,
                std::span<const DecodedTile> tiles) {
    if (buffer.size() != std::size_t{frame_width} * frame_height * 4) return;
    for (const DecodedTile& tile : tiles) {
        if (!tile_fits(tile.x, tile.y, tile.w, tile.h, frame_width, frame_height)) continue;
        if (tile.rgb.size() != std::size_t{tile.w} * tile.h * 3) continue;
        const std::uint8_t* source = tile.rgb.data();
        for (std::uint32_t row = 0; row < tile.h; ++row) {
            std::uint8_t* target = buffer.data() + ((std::size_t{tile.y} + row) * frame_width + tile.x) * 4;
            for (std::uint32_t column = 0; column < tile.w; ++column) {
                target[0] = source[0];
                target[1] = source[1];
                target[2] = source[2];
                target[3] = 255;
                target += 4;
                source += 3;
            }
        }
    }
}

void apply_frame(ClientEntry& entry, std::uint32_t monitor, std::uint32_t width, std::uint32_t height,
                 std::span<const DecodedTile> tiles) {
    if (!frame_size_supported(width, height)) {
        entry.framebuffer.reset();
        return;
    }
    if (!entry.framebuffer || entry.frame_width != width || entry.frame_height != height ||
        entry.frame_monitor != monitor) {
        entry.framebuffer.emplace(std::size_t{width} * height * 4, std::uint8_t{0});
        entry.frame_width = width;
        entry.frame_height = height;
        entry.frame_monitor = monitor;
    }
    blit_tiles(*entry.framebuffer, width, height, tiles);
    entry.frame_version = frame_version_counter.fetch_add(1);
}

}  // namespace tarvo::tech
