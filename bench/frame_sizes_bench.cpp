// A whole desktop frame as the technician applies it, at 1920x1080 and 3840x2160, on one thread and
// on every core; and the memory that many overlapping large tiles of one frame take at once.

#include <benchmark/benchmark.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

#include "client/capture/tiles.hpp"
#include "desktop_picture.hpp"
#include "support/resident_memory.hpp"
#include "support/test_jpeg.hpp"
#include "tech/server/frame_buffer.hpp"
#include "tech/server/tile_decode.hpp"

namespace {

using namespace tarvo;
using namespace tarvo::tech;

std::vector<Tile> full_picture(std::uint32_t width, std::uint32_t height) {
    client::JpegCompressors compressors;
    return client::encode_changed_tiles(compressors, bench::DesktopPicture(width, height).pixels(), {}, width,
                                        height, true);
}

void BM_ApplyWholeFrame(benchmark::State& state) {
    const auto width = static_cast<std::uint32_t>(state.range(0));
    const auto height = width * 9 / 16;
    const std::vector<Tile> tiles = full_picture(width, height);
    tbb::task_arena arena(static_cast<int>(state.range(1)));
    ClientEntry entry;
    for (auto _ : state) {
        arena.execute([&] { apply_frame(entry, 0, width, height, decode_tiles(tiles, width, height)); });
        benchmark::DoNotOptimize(entry.framebuffer->data());
    }
    state.counters["tiles"] = static_cast<double>(tiles.size());
}
BENCHMARK(BM_ApplyWholeFrame)
    ->Args({1920, 1})
    ->Args({1920, tbb::info::default_concurrency()})
    ->Args({3840, 1})
    ->Args({3840, tbb::info::default_concurrency()})
    ->ArgNames({"width", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_OverlappingLargeTiles(benchmark::State& state) {
    const std::vector<Tile> tiles(
        static_cast<std::size_t>(state.range(0)),
        Tile{0, 0, 1024, 1024, test::solid_jpeg(1024, 1024, Rgba{200, 30, 30, 255})});
    test::reset_peak_resident();
    const long before = test::resident_kib();
    ClientEntry entry;
    for (auto _ : state) apply_frame(entry, 0, 1024, 1024, decode_tiles(tiles, 1024, 1024));
    state.counters["peak_rise_MiB"] = static_cast<double>(test::peak_rise_kib(before)) / 1024.0;
    state.counters["message_KiB"] = static_cast<double>(tiles.size() * tiles.front().jpeg.size()) / 1024.0;
}
BENCHMARK(BM_OverlappingLargeTiles)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
