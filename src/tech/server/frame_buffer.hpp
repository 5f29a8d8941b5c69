#pragma once

// A client's screen image on the technician: RGBA, rows top to bottom without gaps, updated tile
// by tile from decoded frames.

#include <cstdint>
#include <span>

#include "tech/server/tile_decode.hpp"
#include "tech/tech_state.hpp"

namespace tarvo::tech {

// A w x h rectangle at x, y lies wholly inside a frame_width x frame_height frame (and h >= 1).
bool tile_fits(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint32_t frame_width,
               std::uint32_t frame_height);

// Frames whose RGBA image would take 2^32 bytes or more are not shown.
bool frame_size_supported(std::uint32_t width, std::uint32_t height);

// Copies each tile that fits into the buffer (alpha 255); later tiles win where they overlap.
void blit_tiles(std::span<std::uint8_t> buffer, std::uint32_t frame_width, std::uint32_t frame_height,
                std::span<const DecodedTile> tiles);

// The frame-buffer rules of one received frame; the caller holds the TechState lock. A frame of
// an unsupported size drops the image instead.
void apply_frame(ClientEntry& entry, std::uint32_t monitor, std::uint32_t width, std::uint32_t height,
                 std::span<const DecodedTile> tiles);

}  // namespace tarvo::tech
