// The overlay under the real Win32 calls, driven through the client's own overlay thread: the
// drawing and the frame show on screen over a window of the test's own, clicks on the overlay
// reach that window, and hiding it leaves the window as it was. Needs a compositor for blending.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "client/overlay/overlay_queue.hpp"
#include "client/overlay/overlay_thread.hpp"
#include "win32_gui_probe.hpp"

namespace tarvo::client {
namespace {

using namespace std::chrono_literals;
namespace probe = test::win32;

std::atomic<int> g_clicks{0};

LRESULT CALLBACK below_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_LBUTTONDOWN) ++g_clicks;
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// A plain white window that counts the clicks it gets.
HWND make_window_below(const RECT& rect) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = below_proc;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = L"TarvoTestBelow";
    ::RegisterClassW(&window_class);
    HWND window = ::CreateWindowExW(0, L"TarvoTestBelow", L"below", WS_POPUP | WS_VISIBLE, rect.left,
                                    rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                                    nullptr, window_class.hInstance, nullptr);
    ::UpdateWindow(window);
    return window;
}

bool is_near(probe::Rgb p, probe::Rgb q, int tolerance) {
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance &&
           std::abs(p.b - q.b) <= tolerance;
}

std::string describe(probe::Rgb p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

TEST(OverlayWin, ShowsTheDrawingAndLetsClicksThrough) {
    const RECT area{200, 150, 200 + 600, 150 + 400};
    HWND below = make_window_below(area);
    ASSERT_NE(below, nullptr);
    ASSERT_TRUE(probe::wait_until(
        [&] {
            return is_near(probe::grab_screen(area).at(500, 250), {255, 255, 255}, 0);
        },
        10s));

    const std::shared_ptr<OverlaySender> overlay = spawn_overlay().sender;
    ASSERT_TRUE(overlay->send({OverlayCmd::Place{area.left, area.top, 600, 400}}));
    Shape pen;
    pen.id = 7;
    pen.kind = ShapeKind::Pen;
    pen.color = {0, 0, 255, 255};
    pen.width = 12;
    pen.points = {{0.1f, 0.5f}, {0.9f, 0.5f}};
    pen.done = true;
    pen.keep = true;
    ASSERT_TRUE(overlay->send({OverlayCmd::Upsert{pen}}));

    // The blue stroke across the middle, white around it, and the orange frame at the edge blended
    // with the white below (alpha 210: 255 - 210 + 120 x 210 / 255 = 144 green, 45 blue).
    const probe::Rgb blended_frame{255, 144, 45};
    const int mid_y = area.top + 200;
    EXPECT_TRUE(probe::wait_until(
        [&] {
            const probe::ScreenImage image = probe::grab_screen(area);
            return is_near(image.at(area.left + 300, mid_y), {0, 0, 255}, 8) &&
                   is_near(image.at(area.left + 300, area.top + 2), blended_frame, 6);
        },
        15s))
        << describe(probe::grab_screen(area).at(area.left + 300, mid_y)) << " "
        << describe(probe::grab_screen(area).at(area.left + 300, area.top + 2));
    probe::ScreenImage image = probe::grab_screen(area);
    EXPECT_TRUE(is_near(image.at(area.left + 300, mid_y - 20), {255, 255, 255}, 0));
    EXPECT_TRUE(is_near(image.at(area.left + 30, mid_y), {255, 255, 255}, 0));  // before the stroke starts
    probe::request_screenshot("overlay_drawing");

    // A click on the stroke reaches the window below.
    const int before = g_clicks;
    probe::click_at(area.left + 300, mid_y);
    EXPECT_TRUE(probe::wait_until([&] { return g_clicks == before + 1; }, 10s));

    // Cleared: only the changed rows are sent to the window; the stroke goes, the frame stays.
    ASSERT_TRUE(overlay->send({OverlayCmd::Clear{}}));
    EXPECT_TRUE(probe::wait_until(
        [&] {
            const probe::ScreenImage after = probe::grab_screen(area);
            return is_near(after.at(area.left + 300, mid_y), {255, 255, 255}, 0) &&
                   is_near(after.at(area.left + 300, area.top + 2), blended_frame, 6);
        },
        15s))
        << describe(probe::grab_screen(area).at(area.left + 300, mid_y));

    ASSERT_TRUE(overlay->send({OverlayCmd::Hide{}}));
    EXPECT_TRUE(probe::wait_until(
        [&] {
            const probe::ScreenImage after = probe::grab_screen(area);
            return is_near(after.at(area.left + 300, mid_y), {255, 255, 255}, 0) &&
                   is_near(after.at(area.left + 300, area.top + 2), {255, 255, 255}, 0);
        },
        15s));
    ::DestroyWindow(below);
}

}  // namespace
}  // namespace tarvo::client
