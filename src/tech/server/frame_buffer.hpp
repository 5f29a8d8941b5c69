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

// Beyond these a frame is not shown: no monitor the technician can show is larger.
constexpr std::uint32_t kMaxFrameSide = 16384;
constexpr std::uint64_t kMaxFramePixels = 40'000'000;

bool frame_size_supported(std::uint32_t width, std::uint32_t height);

// A frame with pixels fits inside one of the monitors the client announced.
bool frame_fits_monitors(std::uint32_t width, std::uint32_t height, std::span<const MonitorInfo> monitors);

// Copies each tile that fits into the buffer (alpha 255); later tiles win where they overlap.
void blit_tiles(std::span<std::uint8_t> buffer, std::uint32_t frame_width, std::uint32_t frame_height,
                std::span<const DecodedTile> tiles);

// The entry's image is of this size and monitor already.
bool buffer_matches(const ClientEntry& entry, std::uint32_t monitor, std::uint32_t width,
                    std::uint32_t height);

// One batch of a frame's decoded tiles into the entry's buffer, made anew (zeroed) when absent or
// of another size or monitor. The caller holds the TechState lock and has checked the size.
void blit_frame_batch(ClientEntry& entry, std::uint32_t monitor, std::uint32_t width, std::uint32_t height,
                      std::span<const DecodedTile> tiles);

// Ends a frame: a frame none of whose tiles decoded keeps a buffer only of its own size and
// monitor, and the image takes a new version. The caller holds the TechState lock.
void finish_frame(ClientEntry& entry, std::uint32_t monitor, std::uint32_t width, std::uint32_t height,
                  bool any_tile);

// The frame-buffer rules of one received frame, all tiles in one batch; the caller holds the
// TechState lock. A frame of an unsupported size drops the image instead.
void apply_frame(ClientEntry& entry, std::uint32_t monitor, std::uint32_t width, std::uint32_t height,
                 std::span<const DecodedTile> tiles);

}  // namespace tarvo::tech
