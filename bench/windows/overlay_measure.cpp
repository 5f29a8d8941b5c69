// The client overlay's cost for a large drawing under Wine, for builds without the benchmark
// library: one 2,000,000-point pen stroke, then 300 kept 1,000-point highlighter strokes, each
// arriving in a pass of its own, over a 1280x800 monitor. Prints the process's CPU seconds and the
// wall time, with the real overlay window and with a surface that shows nothing (the drawing's
// own share).
//   wine build/windows/tests/overlay_measure.exe

#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "client/overlay/overlay_state.hpp"
#include "platform/overlay_surface.hpp"

namespace {

using namespace tarvo;
using client::OverlayCmd;

class NoSurface final : public platform::OverlaySurface {
public:
    void pump() override {}
    void place(const platform::DesktopRect&) override {}
    void hide() override {}
    void present(const platform::DesktopRect&, std::span<const std::uint8_t>, std::size_t) override {}
};

double cpu_seconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) /
               1e7;
    };
    return seconds(kernel) + seconds(user);
}

Shape stroke(std::uint32_t id, ShapeKind kind, std::size_t points, float y, std::uint8_t alpha) {
    Shape shape;
    shape.id = id;
    shape.kind = kind;
    shape.color = {255, 200, 0, alpha};
    shape.width = kind == ShapeKind::Highlight ? 18.0f : 4.0f;
    shape.done = true;
    shape.keep = true;
    shape.points.reserve(points);
    for (std::size_t i = 0; i < points; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(points);
        shape.points.push_back({0.05f + 0.9f * t, y + 0.02f * std::sin(t * 40.0f)});
    }
    return shape;
}

void run(const char* name, platform::OverlaySurface& surface) {
    const double cpu_before = cpu_seconds();
    const auto wall_before = std::chrono::steady_clock::now();
    client::OverlayState state(surface);
    std::vector<OverlayCmd> place;
    place.push_back({OverlayCmd::Place{0, 0, 1280, 800}});
    state.run_pass(std::move(place));
    std::vector<OverlayCmd> big;
    big.push_back({OverlayCmd::Upsert{stroke(1, ShapeKind::Pen, 2'000'000, 0.5f, 255)}});
    state.run_pass(std::move(big));
    for (std::uint32_t i = 0; i < 300; ++i) {
        std::vector<OverlayCmd> one;
        one.push_back({OverlayCmd::Upsert{
            stroke(2 + i, ShapeKind::Highlight, 1'000, 0.05f + 0.9f * static_cast<float>(i) / 300.0f, 100)}});
        state.run_pass(std::move(one));
        surface.pump();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
    std::printf("%-14s %.2f CPU-s, %.2f s\n", name, cpu_seconds() - cpu_before, wall);
}

}  // namespace

int main() {
    NoSurface none;
    run("no window", none);
    if (auto surface = platform::create_overlay_surface()) {
        run("overlay window", *surface);
    } else {
        std::puts("no overlay window could be made");
    }
    return 0;
}
