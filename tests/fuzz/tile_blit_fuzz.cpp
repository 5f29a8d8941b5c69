// Hostile tiles against decoding and the frame buffer: any frame size up to 2048 x 2048, any tile
// rectangle (including sums past 32 bits), any JPEG bytes.

#include <cstdint>
#include <cstring>

#include "tech/server/frame_buffer.hpp"
#include "tech/server/tile_decode.hpp"

namespace {

std::uint32_t read_u32(const std::uint8_t* data) {
    std::uint32_t value;
    std::memcpy(&value, data, 4);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvo;
    using namespace tarvo::tech;
    constexpr std::size_t header = 20;
    if (size < header) return 0;
    std::uint32_t width = read_u32(data) % 2049, height = read_u32(data + 4) % 2049;
    Tile tile{read_u32(data + 8), read_u32(data + 12), 0, 0, Bytes(data + header, data + size)};
    // Small declared sizes most of the time, so that decoding is reached; any value otherwise.
    std::uint32_t raw_w = read_u32(data + 16);
    tile.w = raw_w & 0x80000000u ? raw_w : raw_w % 257;
    tile.h = (raw_w >> 8) % 257;

    JpegDecoder decoder;
    std::vector<DecodedTile> decoded;
    decode_tile_batch(decoder, std::span(&tile, 1), width, height, decoded);
    if (auto direct = decode_tile(decoder, tile)) decoded.push_back(std::move(*direct));

    ClientEntry entry;
    apply_frame(entry, 0, width, height, decoded);
    apply_frame(entry, 1, width, height, decoded);
    return 0;
}
