// The technician's per-frame work on a 1920x1080 desktop-like picture: decoding the client's tiles on
// one thread and on every core, and the copy into the frame buffer that holds the state lock, for a
// full picture of 17 bands and for a partial frame of about 20 changed blocks.

#include <benchmark/benchmark.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <chrono>

#include "client/capture/tiles.hpp"
#include "desktop_picture.hpp"
#include "tech/server/frame_buffer.hpp"
#include "tech/server/tile_decode.hpp"

namespace {

using namespace tarvo;
using namespace tarvo::tech;

constexpr std::uint32_t width = 1920, height = 1080;

// The tiles the client would send: every band of the picture, or the blocks that typing changed.
const std::vector<Tile>& full_picture_tiles() {
    static const std::vector<Tile> tiles = [] {
        client::JpegCompressors compressors;
        return client::encode_changed_tiles(compressors, bench::DesktopPicture(width, height).pixels(), {},
                                            width, height, true);
    }();
    return tiles;
}

const std::vector<Tile>& partial_frame_tiles() {
    static const std::vector<Tile> tiles = [] {
        client::JpegCompressors compressors;
        bench::DesktopPicture before(width, height), after(width, height);
        after.type_blocks(20, 0x55);
        return client::encode_changed_tiles(compressors, after.pixels(), before.pixels(), width, height,
                                            false);
    }();
    return tiles;
}

// Decoding outside the lock, then the blit under it, as a connection task applies a frame.
void apply_loop(benchmark::State& state, const std::vector<Tile>& tiles) {
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    std::mutex lock;
    ClientEntry entry;
    double locked_seconds = 0, decode_seconds = 0;
    for (auto _ : state) {
        arena.execute([&] {
            auto decode_start = std::chrono::steady_clock::now();
            std::vector<DecodedTile> decoded = decode_tiles(tiles, width, height);
            auto start = std::chrono::steady_clock::now();
            decode_seconds += std::chrono::duration<double>(start - decode_start).count();
            {
                std::lock_guard guard(lock);
                apply_frame(entry, 0, width, height, decoded);
            }
            locked_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
    }
    state.counters["tiles"] = static_cast<double>(tiles.size());
    state.counters["lock_ms"] = locked_seconds * 1000 / static_cast<double>(state.iterations());
    state.counters["decode_ms"] = decode_seconds * 1000 / static_cast<double>(state.iterations());
}

void BM_ApplyFullPicture(benchmark::State& state) {
    apply_loop(state, full_picture_tiles());
}
BENCHMARK(BM_ApplyFullPicture)
    ->Arg(1)
    ->Arg(8)
    ->Arg(tbb::info::default_concurrency())
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ApplyPartialFrame(benchmark::State& state) {
    apply_loop(state, partial_frame_tiles());
}
BENCHMARK(BM_ApplyPartialFrame)
    ->Arg(1)
    ->Arg(tbb::info::default_concurrency())
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Decoding alone, on one thread and on every core.
void BM_DecodeFullPicture(benchmark::State& state) {
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<DecodedTile> decoded;
        arena.execute([&] { decoded = decode_tiles(full_picture_tiles(), width, height); });
        benchmark::DoNotOptimize(decoded.data());
    }
}
BENCHMARK(BM_DecodeFullPicture)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(tbb::info::default_concurrency())
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The blit alone: how long a full picture holds the lock.
void BM_BlitFullPicture(benchmark::State& state) {
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    auto decoded = decode_tiles(full_picture_tiles(), width, height);
    Bytes buffer(std::size_t{width} * height * 4);
    for (auto _ : state) {
        arena.execute([&] { blit_tiles(buffer, width, height, decoded); });
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_BlitFullPicture)
    ->Arg(1)
    ->Arg(8)
    ->Arg(tbb::info::default_concurrency())
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
