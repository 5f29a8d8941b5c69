// The client's Windows back end under the real Win32 calls: the GDI grab against a window of the
// test's own, the monitor list, and input synthesis reaching that window.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "client/capture/monitors.hpp"
#include "client/input/input_injector.hpp"
#include "client/input/input_records.hpp"
#include "platform/capture.hpp"
#include "platform/client_window_host.hpp"
#include "platform/input.hpp"
#include "win32_test_window.hpp"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

constexpr int kLeft = 100, kTop = 120, kWidth = 320, kHeight = 200;

// Paints have reached the screen once a few rounds of messages have passed.
void settle(test::Win32TestWindow& window) {
    int rounds = 0;
    window.pump_until([&] { return ++rounds > 30; }, 2s);
}

// How many pixels of a grab of the window differ from what the window painted, in a part of it.
int differing_pixels(const test::Win32TestWindow& window, std::span<const std::uint8_t> grab, RECT part) {
    int differ = 0;
    for (int y = part.top; y < part.bottom; ++y) {
        for (int x = part.left; x < part.right; ++x) {
            const std::uint8_t* p = &grab[(std::size_t(y) * kWidth + x) * 4];
            const std::uint32_t rgb = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
            if (rgb != window.painted_colour(x, y)) ++differ;
        }
    }
    return differ;
}

TEST(GdiCapture, GrabEqualsTheScreenWithTheCursorDrawnIn) {
    test::Win32TestWindow window(kLeft, kTop, kWidth, kHeight);
    ASSERT_NE(window.handle(), nullptr);
    ::SetCursorPos(kLeft + kWidth + 200, kTop + kHeight + 200);
    settle(window);

    auto capturer = platform::create_screen_capturer({kLeft, kTop, kWidth, kHeight});
    ASSERT_NE(capturer, nullptr);
    auto grab = capturer->grab();
    ASSERT_TRUE(grab);
    ASSERT_EQ(grab->size(), std::size_t{kWidth} * kHeight * 4);
    EXPECT_EQ(differing_pixels(window, *grab, RECT{0, 0, kWidth, kHeight}), 0);
    for (std::size_t i = 3; i < grab->size(); i += 4) ASSERT_EQ((*grab)[i], 0xFF) << "pixel " << i / 4;

    // The pointer over the window: its image is drawn from the hotspot down and right, nowhere else.
    ::SetCursorPos(kLeft + 200, kTop + 100);
    settle(window);
    grab = capturer->grab();
    ASSERT_TRUE(grab);
    EXPECT_GT(differing_pixels(window, *grab, RECT{190, 90, 240, 150}), 20);
    EXPECT_EQ(differing_pixels(window, *grab, RECT{0, 0, 150, kHeight}), 0);
}

TEST(GdiCapture, EmptyRectangleHasNoCapturer) {
    EXPECT_EQ(platform::create_screen_capturer({0, 0, 0, 10}), nullptr);
    EXPECT_EQ(platform::create_screen_capturer({0, 0, 10, 0}), nullptr);
}

TEST(Monitors, TheOneWineMonitorWithItsDeviceName) {
    const auto reported = platform::enumerate_monitors();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].device_name, "\\\\.\\DISPLAY1");
    EXPECT_EQ(reported[0].left, 0);
    EXPECT_EQ(reported[0].top, 0);
    EXPECT_EQ(reported[0].right, ::GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(reported[0].bottom, ::GetSystemMetrics(SM_CYSCREEN));
    EXPECT_TRUE(reported[0].primary);

    const auto listed = client::list_monitors();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "DISPLAY1");
    EXPECT_EQ(listed[0].width, std::uint32_t(::GetSystemMetrics(SM_CXSCREEN)));
}

TEST(SystemDpi, WineDefaultsTo96) {
    EXPECT_EQ(platform::system_dpi(), 96u);
}

TEST(SendInput, VirtualDesktopAndScanCodes) {
    auto& backend = platform::system_input_backend();
    EXPECT_EQ(backend.virtual_desktop(), (platform::VirtualDesktop{0, 0, ::GetSystemMetrics(SM_CXSCREEN),
                                                                   ::GetSystemMetrics(SM_CYSCREEN)}));
    EXPECT_EQ(backend.scan_code(0x41), 0x1E);  // A
    EXPECT_EQ(backend.scan_code(0x0D), 0x1C);  // Return
    EXPECT_EQ(backend.scan_code(0x25), 0x4B);  // Left
}

// The records scale by (w - 1): what Windows documents. Wine lands one pixel short of some
// positions with it (it wants w), so a landing one pixel left of or above the target is accepted.
TEST(SendInput, AbsoluteMoveLandsOnThePixel) {
    test::Win32TestWindow window(kLeft, kTop, kWidth, kHeight);
    auto& backend = platform::system_input_backend();
    const auto desktop = backend.virtual_desktop();
    const POINT targets[] = {
        {640, 400}, {1, 1}, {desktop.width - 1, desktop.height - 1}, {301, 517}, {17, 799}};
    for (const POINT target : targets) {
        SCOPED_TRACE(testing::Message() << target.x << "," << target.y);
        const platform::InputRecord move = client::mouse_move_input(target.x, target.y, desktop);
        backend.send_input(std::span(&move, 1));
        POINT at{};
        const bool landed = window.pump_until(
            [&] {
                ::GetCursorPos(&at);
                return (at.x == target.x || at.x == target.x - 1) &&
                       (at.y == target.y || at.y == target.y - 1);
            },
            3s);
        EXPECT_TRUE(landed) << "pointer at " << at.x << "," << at.y;
    }
}

// The keys of `sent` among those the window saw, in order. Other tests share Wine's desktop and
// its key state: a key they left held (Alt+F4 to a window that closed on the F4) may reach the
// window as well, and is not what this test sent.
std::vector<WPARAM> only(const std::vector<WPARAM>& seen, std::initializer_list<WPARAM> sent) {
    std::vector<WPARAM> out;
    for (const WPARAM key : seen)
        if (std::find(sent.begin(), sent.end(), key) != sent.end()) out.push_back(key);
    return out;
}

TEST(SendInput, KeysAndUnicodeTextReachTheFocusedWindow) {
    test::Win32TestWindow window(kLeft, kTop, kWidth, kHeight);
    ASSERT_NE(window.handle(), nullptr);
    settle(window);
    client::InputInjector injector(platform::system_input_backend());
    injector.key(0x41, true);
    injector.key(0x41, false);
    injector.key(0x25, true);  // an extended key
    injector.key(0x25, false);
    ASSERT_TRUE(window.pump_until([&] { return only(window.key_ups, {0x41, 0x25}).size() >= 2; }, 5s));
    EXPECT_EQ(only(window.key_downs, {0x41, 0x25}), (std::vector<WPARAM>{0x41, 0x25}));
    EXPECT_EQ(only(window.key_ups, {0x41, 0x25}), (std::vector<WPARAM>{0x41, 0x25}));
    ASSERT_FALSE(window.chars.empty());
    EXPECT_EQ(window.chars[0], L'a');

    window.chars.clear();
    injector.text("\xC3\xA9x\xF0\x9F\x98\x80");  // é x and one character above U+FFFF
    ASSERT_TRUE(window.pump_until([&] { return window.chars.size() >= 4; }, 5s));
    EXPECT_EQ(window.chars, (std::vector<wchar_t>{0xE9, L'x', 0xD83D, 0xDE00}));

    // A key left down at the end of a session is released.
    window.key_ups.clear();
    injector.key(0x10, true);
    injector.release_all();
    ASSERT_TRUE(window.pump_until([&] { return !only(window.key_ups, {0x10}).empty(); }, 5s));
    EXPECT_EQ(only(window.key_ups, {0x10}), (std::vector<WPARAM>{0x10}));
    EXPECT_TRUE(injector.pressed_keys().empty());
    EXPECT_EQ(::GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
}

}  // namespace
}  // namespace tarvo
