// The real X11 grab of a 1920x1080 monitor on a private Xvfb showing a desktop-like picture:
// MIT-SHM against a plain GetImage, the grab rebuilt without an overlay window, the same on an
// idle screen (the previous picture again), and the monitor list. The pointer moves by a pixel
// before each grab that must read the screen afresh, at the cost of one round trip.

#include <benchmark/benchmark.h>

#include "client/capture/monitors.hpp"
#include "desktop_picture.hpp"
#include "platform/linux/capture_exclusion.hpp"
#include "platform/linux/x11_capture.hpp"
#include "support/x_painter.hpp"
#include "support/xvfb.hpp"

namespace {

using namespace tarvo;
using platform::x11::GrabTransport;

constexpr std::uint32_t width = 1920, height = 1080;

// One display for the whole run, with the picture in a window and the pointer over it.
struct Desktop {
    test::Xvfb xvfb{{.width = width, .height = height, .depth = 24, .fbdir = {}}};
    test::XPainter painter;
    xcb_window_t overlay = 0;

    Desktop() {
        xcb_window_t window = painter.window(0, 0, width, height, false);
        painter.map(window);
        painter.put(window, width, height, bench::DesktopPicture(width, height).pixels());
        painter.warp_pointer(700, 400);
        overlay = painter.window(200, 200, 800, 500, true);
    }
};

Desktop& desktop() {
    static Desktop d;
    return d;
}

enum class Screen { Changing, Idle };

void grab_loop(benchmark::State& state, GrabTransport transport, Screen screen = Screen::Changing) {
    Desktop& d = desktop();
    std::int16_t pointer_x = 700;
    auto capturer = platform::x11::create_x11_capturer({0, 0, width, height}, transport);
    if (!capturer) {
        state.SkipWithError("no capturer");
        return;
    }
    for (auto _ : state) {
        if (screen == Screen::Changing) d.painter.warp_pointer(pointer_x ^= 1, 400);
        auto grab = capturer->grab();
        if (!grab) {
            state.SkipWithError("grab failed");
            return;
        }
        benchmark::DoNotOptimize(grab->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * width * height * 4));
}

void BM_GrabSharedMemory(benchmark::State& state) {
    grab_loop(state, GrabTransport::SharedMemoryIfAvailable);
}
BENCHMARK(BM_GrabSharedMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrabGetImage(benchmark::State& state) {
    grab_loop(state, GrabTransport::PlainGetImage);
}
BENCHMARK(BM_GrabGetImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void grab_without_overlay(benchmark::State& state, Screen screen) {
    Desktop& d = desktop();
    platform::x11::set_capture_excluded_window(d.overlay);
    d.painter.map(d.overlay);
    grab_loop(state, GrabTransport::SharedMemoryIfAvailable, screen);
    d.painter.unmap(d.overlay);
    platform::x11::set_capture_excluded_window(0);
}

void BM_GrabWithoutOverlay(benchmark::State& state) {
    grab_without_overlay(state, Screen::Changing);
}
BENCHMARK(BM_GrabWithoutOverlay)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// What the capture loop pays every 40 ms while nothing on the screen moves.
void BM_GrabIdleWithoutOverlay(benchmark::State& state) {
    grab_without_overlay(state, Screen::Idle);
}
BENCHMARK(BM_GrabIdleWithoutOverlay)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Every pointer move of the technician lists the monitors afresh.
void BM_ListMonitors(benchmark::State& state) {
    desktop();
    for (auto _ : state) benchmark::DoNotOptimize(client::list_monitors());
}
BENCHMARK(BM_ListMonitors)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
