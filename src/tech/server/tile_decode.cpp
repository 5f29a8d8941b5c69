/*
 * Decodes the JPEG tiles of a frame to RGB while bounding the memory and work a frame can cost.
 * decode_frame_tiles filters the tiles, groups them into batches and passes each batch to
 * decode_batch, which runs decode_tile in parallel; the results reach the caller's sink in tile
 * order. decode_tiles gathers those batches into one list, and decode_tile_batch is a sequential
 * route with a decoder supplied by the caller.
 */
#include "tech/server/tile_decode.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <turbojpeg.h>

#include <algorithm>
#include <iterator>
#include <new>

#include "tbb_threads.hpp"
#include "tech/server/frame_buffer.hpp"
#include "tech/server/jpeg_layout.hpp"

namespace tarvo::tech {

// Throws when no decompressor can be made, so a constructed decoder always has a handle.
JpegDecoder::JpegDecoder() : handle_(tjInitDecompress()) {
    if (!handle_) throw std::bad_alloc();
}

JpegDecoder::~JpegDecoder() {
    tjDestroy(handle_);
}

Bytes grey_to_rgb(std::span<const std::uint8_t> grey) {
    Bytes rgb(grey.size() * 3);
    auto* out = rgb.data();
    for (std::uint8_t v : grey) {
        out[0] = v;
        out[1] = v;
        out[2] = v;
        out += 3;
    }
    return rgb;
}

// The checks run from cheap to costly, and the pixel buffer is allocated after the last of them.
// Any failure gives nothing, which callers treat as a tile to leave out.
std::optional<DecodedTile> decode_tile(JpegDecoder& decoder, const Tile& tile) {
    if (tile.jpeg.empty()) return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decoder.handle(), tile.jpeg.data(), tile.jpeg.size(), &width, &height,
                            &subsampling, &colorspace) != 0)
        return std::nullopt;
    if (static_cast<std::uint32_t>(width) != tile.w || static_cast<std::uint32_t>(height) != tile.h)
        return std::nullopt;
    // At 1024 pixels per byte, a 100-byte JPEG may claim 102400 pixels: 320 x 320 passes, 321 x
    // 320 does not.
    if (std::uint64_t{tile.w} * tile.h > tile.jpeg.size() * kMaxPixelsPerJpegByte) return std::nullopt;
    // Only what the client's encoder makes: other codings cost many passes over the pixels.
    if (!decodable_tile_layout(read_jpeg_layout(tile.jpeg))) return std::nullopt;

    bool grey = colorspace == TJCS_GRAY;
    if (!grey && colorspace != TJCS_RGB && colorspace != TJCS_YCbCr) return std::nullopt;  // CMYK, YCCK
    // Grey is decoded at one byte per pixel and widened afterwards by grey_to_rgb.
    int format = grey ? TJPF_GRAY : TJPF_RGB;
    std::size_t pixel_size = grey ? 1 : 3;
    // Rows are packed without padding, which is what the pitch of 0 passed to the decoder means.
    Bytes pixels(static_cast<std::size_t>(width) * height * pixel_size);
    // Only one scan gets here; the decoder's own scan limit stays as a second guard.
    if (tjDecompress2(decoder.handle(), tile.jpeg.data(), tile.jpeg.size(), pixels.data(), width, 0, height,
                      format, TJFLAG_LIMITSCANS) != 0)
        return std::nullopt;
    // For a grey tile both buffers exist during the conversion, 1 + 3 bytes per pixel; an RGB
    // buffer is moved, not copied.
    return DecodedTile{grey ? grey_to_rgb(pixels) : std::move(pixels), tile.x, tile.y, tile.w, tile.h};
}

// Runs on the calling thread and applies no batch size or work limit; the length of `run` is the
// caller's choice.
void decode_tile_batch(JpegDecoder& decoder, std::span<const Tile> run, std::uint32_t frame_width,
                       std::uint32_t frame_height, std::vector<DecodedTile>& out) {
    for (const Tile& tile : run) {
        if (!tile_fits(tile.x, tile.y, tile.w, tile.h, frame_width, frame_height)) continue;
        if (auto decoded = decode_tile(decoder, tile)) out.push_back(std::move(*decoded));
    }
}

namespace {

// The tiles of one batch decoded in parallel. Each run appends to the slot of its first tile;
// joining the slots in order keeps the frame's order without copying any pixels.
std::vector<DecodedTile> decode_batch(std::span<const Tile* const> batch) {
    // One slot per tile, so parallel tasks write to different vectors and need no lock.
    std::vector<std::vector<DecodedTile>> runs(batch.size());
    oneapi::tbb::parallel_for(
        oneapi::tbb::blocked_range<std::size_t>(0, batch.size(), 1),
        [&](const oneapi::tbb::blocked_range<std::size_t>& range) {
            // A decoder must not be shared between threads, so every range makes its own. With a
            // grain of 1 and the simple partitioner a range is a single tile.
            JpegDecoder decoder;
            for (std::size_t i = range.begin(); i != range.end(); ++i)
                if (auto decoded = decode_tile(decoder, *batch[i]))
                    runs[range.begin()].push_back(std::move(*decoded));
        },
        oneapi::tbb::simple_partitioner());
    std::vector<DecodedTile> decoded;
    decoded.reserve(batch.size());
    // Slots of tiles that failed are empty and add nothing, so the others keep their relative
    // order.
    for (auto& run : runs)
        decoded.insert(decoded.end(), std::make_move_iterator(run.begin()),
                       std::make_move_iterator(run.end()));
    return decoded;
}

}  // namespace

void decode_frame_tiles(std::span<const Tile> tiles, std::uint32_t frame_width, std::uint32_t frame_height,
                        const DecodedBatchSink& apply) {
    std::uint64_t work_left = kFrameDecodeWork;
    std::uint64_t batch_pixels = 0;
    std::vector<const Tile*> batch;
    // Decodes and delivers what has gathered. The decoded pixels are freed when it returns, before
    // the next batch starts, so the sink must copy or move out what it wants to keep. It is not
    // called for a batch in which nothing decoded.
    auto flush = [&] {
        if (batch.empty()) return;
        std::vector<DecodedTile> decoded = decode_batch(batch);
        batch.clear();
        batch_pixels = 0;
        if (!decoded.empty()) apply(decoded);
    };
    for (const Tile& tile : tiles) {
        if (!tile_fits(tile.x, tile.y, tile.w, tile.h, frame_width, frame_height)) continue;
        const std::uint64_t pixels = std::uint64_t{tile.w} * tile.h;
        // decode_tile repeats this test and the layout test; making them here keeps tiles that
        // would be refused from using up the frame's work allowance.
        if (pixels > tile.jpeg.size() * kMaxPixelsPerJpegByte) continue;
        const JpegLayout layout = read_jpeg_layout(tile.jpeg);
        if (!decodable_tile_layout(layout)) continue;
        const std::uint64_t work = pixels * layout.scans;
        // Skips this tile but goes on, since a smaller one may still fit: with 1000000 left, a
        // 1920 x 1080 tile is dropped and a later 256 x 256 tile is decoded.
        if (work > work_left) continue;
        work_left -= work;
        // Flushes before the tile is added: 12000000 gathered pixels and a tile of 8000000 would
        // exceed 16777216, so the first 12000000 are decoded and the tile opens a new batch.
        if (batch_pixels + pixels > kDecodeBatchPixels) flush();
        batch.push_back(&tile);
        batch_pixels += pixels;
    }
    // The last batch rarely reaches the limit and has to be flushed here.
    flush();
}

// An estimate from the declared sizes alone, without reading any JPEG. Four bytes per pixel covers
// the grey case, one decoded plus three as RGB: tiles covering 1920 x 1080 once give 8294400
// bytes. The sum stops at one full batch, 67108864 bytes.
std::uint64_t decode_peak_bytes(std::span<const Tile> tiles, std::uint32_t frame_width,
                                std::uint32_t frame_height) {
    std::uint64_t pixels = 0;
    for (const Tile& tile : tiles) {
        if (!tile_fits(tile.x, tile.y, tile.w, tile.h, frame_width, frame_height)) continue;
        pixels += std::uint64_t{tile.w} * tile.h;
        if (pixels >= kDecodeBatchPixels) return kDecodeBatchPixels * 4;
    }
    return pixels * 4;
}

// Holds the decoded tiles of the entire frame at once, unlike decode_frame_tiles, which lets go of
// each batch after its sink has run.
std::vector<DecodedTile> decode_tiles(std::span<const Tile> tiles, std::uint32_t frame_width,
                                      std::uint32_t frame_height) {
    std::vector<DecodedTile> decoded;
    decode_frame_tiles(tiles, frame_width, frame_height, [&](std::vector<DecodedTile>& batch) {
        decoded.insert(decoded.end(), std::make_move_iterator(batch.begin()),
                       std::make_move_iterator(batch.end()));
    });
    return decoded;
}

}  // namespace tarvo::tech
