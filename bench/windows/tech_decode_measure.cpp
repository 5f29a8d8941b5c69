// The technician's work on one full 1920x1080 desktop-like picture, as tile_decode_bench's
// BM_ApplyFullPicture measures it, for builds without the benchmark library (the Windows build
// under Wine): decoding the client's 17 bands on 1 thread and on every core, then the blit into
// the frame buffer. Prints the median of 30 runs of each.

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "client/capture/tiles.hpp"
#include "desktop_picture.hpp"
#include "tech/server/frame_buffer.hpp"
#include "tech/server/tile_decode.hpp"

namespace {

using namespace tarvo;
using namespace tarvo::tech;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t width = 1920, height = 1080;
constexpr int kRuns = 30;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(const std::vector<Tile>& tiles, int threads) {
    tbb::task_arena arena(threads);
    ClientEntry entry;
    std::vector<double> decode_ms, blit_ms;
    for (int run = 0; run < kRuns; ++run) {
        arena.execute([&] {
            const auto start = Clock::now();
            std::vector<DecodedTile> decoded = decode_tiles(tiles, width, height);
            const auto decoded_at = Clock::now();
            apply_frame(entry, 0, width, height, decoded);
            const auto end = Clock::now();
            decode_ms.push_back(std::chrono::duration<double, std::milli>(decoded_at - start).count());
            blit_ms.push_back(std::chrono::duration<double, std::milli>(end - decoded_at).count());
        });
    }
    std::printf("threads=%-3d tiles=%zu decode_ms=%.2f blit_ms=%.2f total_ms=%.2f\n", threads, tiles.size(),
                median(decode_ms), median(blit_ms), median(decode_ms) + median(blit_ms));
}

}  // namespace

int main() {
    client::JpegCompressors compressors;
    const std::vector<Tile> tiles = client::encode_changed_tiles(
        compressors, bench::DesktopPicture(width, height).pixels(), {}, width, height, true);
    measure(tiles, 1);
    measure(tiles, 8);
    measure(tiles, tbb::info::default_concurrency());
    return 0;
}
