// The capture loop on a real X display: grabs with the real capturer, sends tiles that rebuild
// what is on screen, and follows a change with a partial frame.

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "client/capture/capture_loop.hpp"
#include "client/capture/monitors.hpp"
#include "client/files/incoming_file.hpp"  // ClientShared holds these by unique_ptr
#include "support/x_painter.hpp"
#include "support/xvfb.hpp"

namespace tarvo::client {
namespace {

using namespace std::chrono_literals;
constexpr int width = 640, height = 480;

test::XPainter::Bgr pattern(int x, int y) {
    return {static_cast<std::uint8_t>(x / 3), static_cast<std::uint8_t>(y / 2),
            static_cast<std::uint8_t>(128)};
}

// Paints the frame's tiles into a B, G, R, X buffer as the technician would.
void paint_tiles(const ClientMsg::Frame& frame, std::vector<std::uint8_t>& screen) {
    std::unique_ptr<void, int (*)(tjhandle)> decoder(tjInitDecompress(), tjDestroy);
    for (const Tile& tile : frame.tiles) {
        std::uint8_t* first = &screen[(std::size_t{tile.y} * width + tile.x) * 4];
        ASSERT_EQ(tjDecompress2(decoder.get(), tile.jpeg.data(), tile.jpeg.size(), first,
                                static_cast<int>(tile.w), width * 4, static_cast<int>(tile.h), TJPF_BGRX, 0),
                  0);
    }
}

double mean_difference(const std::vector<std::uint8_t>& screen, test::XPainter::Bgr (*expected)(int, int)) {
    double total = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto want = expected(x, y);
            for (int c = 0; c < 3; ++c)
                total += std::abs(screen[(std::size_t(y) * width + x) * 4 + c] - want[c]);
        }
    return total / (width * height * 3.0);
}

TEST(CaptureStreamOnX, TilesRebuildTheScreenAndAChangeSendsOnlyItsBlocks) {
    test::Xvfb xvfb({.width = width, .height = height, .depth = 24, .fbdir = {}});
    ASSERT_TRUE(xvfb.ok());
    test::XPainter painter;
    xcb_window_t desktop = painter.window(0, 0, width, height, false);
    painter.map(desktop);
    painter.paint(desktop, width, height, pattern);
    painter.warp_pointer(width - 1, height - 1);  // the cursor mostly off the picture

    ClientShared shared;
    shared.session_active = true;
    shared.session_generation = 1;
    std::mutex mutex;
    std::vector<ClientMsg::Frame> frames;
    const CaptureDeps deps{
        .list_monitors = list_monitors,
        .create_capturer =
            [](const MonitorInfo& m) { return platform::create_screen_capturer(monitor_rect(m)); },
        .send =
            [&](const ClientMsg& msg) {
                if (auto* frame = std::get_if<ClientMsg::Frame>(&msg.value)) {
                    std::lock_guard lock(mutex);
                    frames.push_back(*frame);
                    --shared.frames_in_flight;  // acknowledged at once
                }
                return true;
            },
        .now = [] { return CaptureClock::now(); },
        .sleep = [](CaptureClock::duration d) { std::this_thread::sleep_for(d); },
    };
    std::thread loop([&] { capture_loop(shared, 1, deps); });

    auto frame_count = [&] {
        std::lock_guard lock(mutex);
        return frames.size();
    };
    auto wait_for_frames = [&](std::size_t count) {
        for (int i = 0; i < 500 && frame_count() < count; ++i) std::this_thread::sleep_for(10ms);
        return frame_count() >= count;
    };
    bool first = wait_for_frames(1);
    if (first) {
        // A small window painted in one request, so no grab sees half of it.
        xcb_window_t square = painter.window(100, 70, 40, 30, true);
        painter.map(square);
        painter.paint(square, 40, 30, [](int, int) { return test::XPainter::Bgr{0, 0, 255}; });
    }
    bool second = first && wait_for_frames(2);
    shared.session_active = false;
    loop.join();
    ASSERT_TRUE(second);

    std::lock_guard lock(mutex);
    std::vector<std::uint8_t> technician(std::size_t{width} * height * 4);
    EXPECT_EQ(frames[0].seq, 1u);
    EXPECT_EQ(frames[0].tiles.size(), 8u);  // 480 / 64 rounded up: the whole picture
    paint_tiles(frames[0], technician);
    EXPECT_LT(mean_difference(technician, pattern), 3.0);

    // The square spans blocks 1-2 of band 1 only.
    ASSERT_EQ(frames[1].tiles.size(), 1u);
    EXPECT_EQ(
        (std::array{frames[1].tiles[0].x, frames[1].tiles[0].y, frames[1].tiles[0].w, frames[1].tiles[0].h}),
        (std::array{64u, 64u, 128u, 64u}));
    paint_tiles(frames[1], technician);
    const std::uint8_t* red = &technician[(std::size_t{85} * width + 120) * 4];
    EXPECT_GT(red[2], 200);
    EXPECT_LT(red[0], 60);
}

}  // namespace
}  // namespace tarvo::client
