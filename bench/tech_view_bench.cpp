// Per-frame costs of the technician's screen view that do not depend on the GPU: forwarding a
// frame's input and tessellating the annotation shapes (redrawn every 30 ms while one fades).

#include <benchmark/benchmark.h>

#include <imgui.h>

#include <cmath>

#include "tech/app/input_forwarding.hpp"
#include "tech/app/shape_display.hpp"

namespace tarvo::tech {
namespace {

namespace ev = platform::gui_event;

void BM_ForwardInput(benchmark::State& state) {
    const ImageRect image{{270, 70}, {1360, 860}};
    const FrameSize frame{1920, 1080};
    FrameInput input{{}, {}, true, platform::GuiPos{600, 400}};
    for (int i = 0; i < state.range(0); ++i)
        input.events.push_back(ev::PointerMoved{{300.0f + static_cast<float>(i), 400.0f}});
    input.events.push_back(ev::Key{platform::GuiKey::ArrowDown, true, false, {}});
    input.events.push_back(ev::Text{"a"});
    for (auto _ : state) {
        std::set<MouseButton> held;
        std::optional<RemotePixel> last;
        SentModifiers sent;
        HeldKeys held_keys;
        auto messages = forward_input(input, image, frame, {held, last, sent, held_keys});
        benchmark::DoNotOptimize(messages);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.events.size()));
}
BENCHMARK(BM_ForwardInput)->Arg(16)->Arg(256);

// `strokes` pen strokes of `points` points each, kept, over a 1090 x 790 view of a 1080p screen.
void BM_PaintShapes(benchmark::State& state) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1360, 860);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);

    ShapeList shapes;
    const auto strokes = state.range(0);
    const auto points = state.range(1);
    for (std::int64_t s = 0; s < strokes; ++s) {
        Shape shape;
        shape.id = static_cast<std::uint64_t>(s + 1);
        shape.kind = s % 4 == 3 ? ShapeKind::Highlight : ShapeKind::Pen;
        shape.color = {235, 40, 40, 255};
        shape.width = 5.0f;
        shape.keep = true;
        shape.done = true;
        for (std::int64_t p = 0; p < points; ++p) {
            const float t = static_cast<float>(p) / static_cast<float>(points);
            shape.points.push_back({t, 0.5f + 0.3f * std::sin(t * 20.0f + static_cast<float>(s))});
        }
        upsert_shape(shapes, std::move(shape));
    }
    const ImageRect image{{270, 70}, {1360, 683}};
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::Begin("bench");
        paint_shapes(*ImGui::GetWindowDrawList(), shapes, image, 0.57f);
        benchmark::DoNotOptimize(ImGui::GetWindowDrawList()->VtxBuffer.Size);
        ImGui::End();
        ImGui::EndFrame();
    }
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_PaintShapes)->Args({5, 100})->Args({20, 400});

}  // namespace
}  // namespace tarvo::tech
BENCHMARK_MAIN();
