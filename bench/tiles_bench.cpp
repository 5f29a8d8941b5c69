// The client's per-frame work on a 1920x1080 desktop-like picture: the change test of an unchanged
// frame (against a plain memcmp of the same buffers), a full picture of 17 bands on one thread and
// on every core, and a partial frame of about 20 changed blocks.

#include <benchmark/benchmark.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <cstring>

#include "client/capture/tiles.hpp"
#include "desktop_picture.hpp"

namespace {

using namespace tarvo;
using namespace tarvo::client;

constexpr std::uint32_t width = 1920, height = 1080;

const bench::DesktopPicture& picture() {
    static const bench::DesktopPicture p(width, height);
    return p;
}

void BM_ChangeTestUnchanged(benchmark::State& state) {
    const Bytes current = picture().pixels(), previous = picture().pixels();
    for (auto _ : state)
        benchmark::DoNotOptimize(changed_tile_rects(current, previous, width, height, false));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * current.size()));
}
BENCHMARK(BM_ChangeTestUnchanged)->Unit(benchmark::kMillisecond);

void BM_MemcmpUnchanged(benchmark::State& state) {
    const Bytes current = picture().pixels(), previous = picture().pixels();
    for (auto _ : state)
        benchmark::DoNotOptimize(std::memcmp(current.data(), previous.data(), current.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * current.size()));
}
BENCHMARK(BM_MemcmpUnchanged)->Unit(benchmark::kMillisecond);

void BM_FullPicture(benchmark::State& state) {
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    JpegCompressors compressors;
    const Bytes& frame = picture().pixels();
    std::size_t bytes = 0, tiles = 0;
    for (auto _ : state) {
        std::vector<Tile> result;
        arena.execute([&] { result = encode_changed_tiles(compressors, frame, {}, width, height, true); });
        tiles = result.size();
        bytes = 0;
        for (const Tile& t : result) bytes += t.jpeg.size();
    }
    state.counters["tiles"] = static_cast<double>(tiles);
    state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullPicture)
    ->Arg(1)
    ->Arg(8)
    ->Arg(tbb::info::default_concurrency())
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PartialFrame20Blocks(benchmark::State& state) {
    JpegCompressors compressors;
    Bytes previous = picture().pixels();
    bench::DesktopPicture changed = picture();
    changed.type_blocks(20, 0x55);
    const Bytes& current = changed.pixels();
    std::size_t bytes = 0, tiles = 0;
    for (auto _ : state) {
        std::vector<Tile> result = encode_changed_tiles(compressors, current, previous, width, height, false);
        tiles = result.size();
        bytes = 0;
        for (const Tile& t : result) bytes += t.jpeg.size();
    }
    state.counters["tiles"] = static_cast<double>(tiles);
    state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PartialFrame20Blocks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
