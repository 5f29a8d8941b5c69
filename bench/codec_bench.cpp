// Encoding and decoding cost of the two heaviest everyday messages: a full frame of large tiles and a
// long annotation stroke.

#include <benchmark/benchmark.h>

#include "codec.hpp"

namespace {

tarvo::ClientMsg frame_of_17_large_tiles() {
    tarvo::ClientMsg::Frame frame{1, 0, 1920, 1080, {}};
    for (std::uint32_t i = 0; i < 17; ++i) {
        tarvo::Bytes jpeg(100'000);
        for (std::size_t b = 0; b < jpeg.size(); ++b) jpeg[b] = static_cast<std::uint8_t>(b * 31 + i);
        frame.tiles.push_back(tarvo::Tile{i * 64, 0, 64, 64, std::move(jpeg)});
    }
    return {std::move(frame)};
}

tarvo::TechMsg draw_of_50_points() {
    tarvo::Shape shape{42, tarvo::ShapeKind::Pen, {235, 40, 40, 255}, 5.0f, {}, false, false};
    for (int i = 0; i < 50; ++i) shape.points.push_back({i / 50.0f, 1.0f - i / 50.0f});
    return {tarvo::TechMsg::Draw{std::move(shape)}};
}

void set_bytes(benchmark::State& state, std::size_t per_iteration) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * per_iteration));
}

void BM_EncodeFrame17x100k(benchmark::State& state) {
    const auto msg = frame_of_17_large_tiles();
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = tarvo::encode_client_msg(msg);
        size = bytes->size();
        benchmark::DoNotOptimize(bytes);
    }
    set_bytes(state, size);
}
BENCHMARK(BM_EncodeFrame17x100k);

void BM_DecodeFrame17x100k(benchmark::State& state) {
    const auto bytes = tarvo::encode_client_msg(frame_of_17_large_tiles()).value();
    for (auto _ : state) {
        auto msg = tarvo::decode_client_msg(bytes);
        benchmark::DoNotOptimize(msg);
    }
    set_bytes(state, bytes.size());
}
BENCHMARK(BM_DecodeFrame17x100k);

void BM_EncodeDraw50(benchmark::State& state) {
    const auto msg = draw_of_50_points();
    for (auto _ : state) {
        auto bytes = tarvo::encode_tech_msg(msg);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_EncodeDraw50);

void BM_DecodeDraw50(benchmark::State& state) {
    const auto bytes = tarvo::encode_tech_msg(draw_of_50_points()).value();
    for (auto _ : state) {
        auto msg = tarvo::decode_tech_msg(bytes);
        benchmark::DoNotOptimize(msg);
    }
}
BENCHMARK(BM_DecodeDraw50);

}  // namespace

BENCHMARK_MAIN();
