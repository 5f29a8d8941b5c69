// What one overlay repaint costs on the client: the whole canvas of a 1080p monitor is cleared and
// redrawn on every render (about 30 a second while a drawing fades).

#include <benchmark/benchmark.h>

#include <cmath>

#include "client/overlay/overlay_canvas.hpp"
#include "client/overlay/overlay_state.hpp"
#include "platform/overlay_surface.hpp"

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

// Render and show through the real overlay window (needs an X display, e.g. Xvfb -screen 0
// 1920x1080x24), one pass per iteration, with `vary` changing the stroke before each pass.
template <class Vary>
void run_overlay_passes(benchmark::State& state, Vary vary) {
    const auto surface = platform::create_overlay_surface();
    if (!surface) {
        state.SkipWithError("no X display");
        return;
    }
    OverlayState overlay(*surface);
    overlay.run_pass({{OverlayCmd::Place{0, 0, 1920, 1080}}});
    Shape stroke;
    stroke.id = 1;
    stroke.color = {255, 40, 40, 255};
    stroke.width = 6.0f;
    int pass = 0;
    for (auto _ : state) {
        vary(stroke, pass++);
        overlay.run_pass({{OverlayCmd::Upsert{stroke}}});
        surface->pump();
    }
}

// A stroke whose end moves each pass, as while it is drawn.
void BM_PresentOverlay1080p(benchmark::State& state) {
    const float reach = static_cast<float>(state.range(0)) / 100.0f;  // share of the monitor it spans
    run_overlay_passes(state, [reach](Shape& stroke, int pass) {
        const float wobble = 0.001f * static_cast<float>(pass % 10);
        stroke.points = {{0.5f - reach / 2, 0.5f - reach / 2}, {0.5f + reach / 2 + wobble, 0.5f + reach / 2}};
    });
    state.SetLabel("change spans " + std::to_string(state.range(0)) + "% of each side");
}
BENCHMARK(BM_PresentOverlay1080p)->Arg(10)->Arg(90)->Unit(benchmark::kMillisecond);

// A long diagonal stroke fading: its colour changes on every pass, its outline does not.
void BM_FadeOverlay1080p(benchmark::State& state) {
    run_overlay_passes(state, [](Shape& stroke, int pass) {
        stroke.points = {{0.05f, 0.05f}, {0.95f, 0.95f}};
        stroke.color[3] = static_cast<std::uint8_t>(255 - pass % 120);
    });
}
BENCHMARK(BM_FadeOverlay1080p)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvo::client

BENCHMARK_MAIN();
