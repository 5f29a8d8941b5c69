// What one overlay repaint costs on the client: the whole canvas of a 1080p monitor is cleared and
// redrawn on every render (about 30 a second while a drawing fades).

#include <benchmark/benchmark.h>

#include <cmath>

#include "client/overlay/overlay_canvas.hpp"

namespace tarvo::client {
namespace {

std::vector<Shape> sample_drawing(int strokes) {
    std::vector<Shape> shapes;
    for (int i = 0; i < strokes; ++i) {
        Shape pen;
        pen.id = static_cast<std::uint64_t>(i);
        pen.kind = i % 2 == 0 ? ShapeKind::Pen : ShapeKind::Highlight;
        pen.color = {255, 40, 40, static_cast<std::uint8_t>(i % 2 == 0 ? 255 : 110)};
        pen.width = i % 2 == 0 ? 4.0f : 18.0f;
        for (int p = 0; p < 200; ++p) {
            const float t = static_cast<float>(p) / 200.0f;
            pen.points.push_back(
                {0.1f + 0.8f * t, 0.2f + 0.05f * static_cast<float>(i) + 0.05f * std::sin(t * 20.0f)});
        }
        shapes.push_back(std::move(pen));
    }
    Shape arrow;
    arrow.kind = ShapeKind::Arrow;
    arrow.color = {0, 120, 255, 255};
    arrow.width = 6.0f;
    arrow.points = {{0.2f, 0.8f}, {0.6f, 0.6f}};
    shapes.push_back(arrow);
    Shape rect = arrow;
    rect.kind = ShapeKind::Rect;
    rect.points = {{0.3f, 0.3f}, {0.7f, 0.7f}};
    shapes.push_back(rect);
    return shapes;
}

void BM_RenderOverlay1080p(benchmark::State& state) {
    auto canvas = OverlayCanvas::create(1920, 1080);
    const auto shapes = sample_drawing(static_cast<int>(state.range(0)));
    std::vector<VisibleShape> visible;
    for (const Shape& shape : shapes) visible.push_back({&shape, 0.7f});
    for (auto _ : state) {
        render_overlay(*canvas, visible);
        benchmark::DoNotOptimize(canvas->pixels().data());
    }
    state.SetLabel(std::to_string(shapes.size()) + " shapes");
}
BENCHMARK(BM_RenderOverlay1080p)->Arg(0)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvo::client

BENCHMARK_MAIN();
