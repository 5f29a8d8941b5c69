#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/linux/capture_exclusion.hpp"
#include "platform/linux/x11_capture.hpp"
#include "support/x_painter.hpp"
#include "support/xvfb.hpp"

namespace tarvo::platform {
namespace {

constexpr std::uint32_t screen_width = 640, screen_height = 480;

test::XPainter::Bgr pattern(int x, int y) {
    return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
            static_cast<std::uint8_t>((x ^ y) * 3)};
}

using Painter = test::XPainter;

class X11CaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fbdir_ = std::filesystem::temp_directory_path() / ("tarvo-capture-" + std::to_string(::getpid()));
        std::filesystem::create_directories(fbdir_);
        xvfb_ = new test::Xvfb({.width = static_cast<int>(screen_width),
                                .height = static_cast<int>(screen_height),
                                .depth = 24,
                                .fbdir = fbdir_.string()});
    }
    static void TearDownTestSuite() {
        delete xvfb_;
        std::filesystem::remove_all(fbdir_);
    }
    void SetUp() override {
        ASSERT_TRUE(xvfb_->ok());
        desktop_ = painter_.window(0, 0, screen_width, screen_height, false);
        painter_.map(desktop_);
        painter_.paint(desktop_, screen_width, screen_height, pattern);
        painter_.warp_pointer(100, 50);
    }
    void TearDown() override { x11::set_capture_excluded_window(0); }

    // What the server's frame buffer holds, as B, G, R per pixel, read by ImageMagick.
    static std::vector<std::uint8_t> frame_buffer() {
        std::filesystem::path out = fbdir_ / "screen.bgr";
        std::string command =
            "/usr/bin/convert xwd:" + (fbdir_ / "Xvfb_screen0").string() + " -depth 8 bgr:" + out.string();
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(out, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    static test::Xvfb* xvfb_;
    static std::filesystem::path fbdir_;
    Painter painter_;
    xcb_window_t desktop_ = 0;
};
test::Xvfb* X11CaptureTest::xvfb_ = nullptr;
std::filesystem::path X11CaptureTest::fbdir_;

// Compares a grab of `rect` with the frame buffer, and checks that the cursor is drawn with its
// hotspot at the pointer: opaque cursor pixels show the cursor, transparent ones the screen.
void expect_screen_with_cursor(std::span<const std::uint8_t> grab, const DesktopRect& rect,
                               const std::vector<std::uint8_t>& screen, const Painter::Cursor& cursor) {
    ASSERT_EQ(grab.size(), std::size_t{rect.width} * rect.height * 4);
    ASSERT_EQ(screen.size(), std::size_t{screen_width} * screen_height * 3);
    int mismatches = 0, opaque_checked = 0;
    for (std::uint32_t y = 0; y < rect.height; ++y)
        for (std::uint32_t x = 0; x < rect.width; ++x) {
            const std::uint8_t* got = &grab[(std::size_t{y} * rect.width + x) * 4];
            const std::uint8_t* want = &screen[((y + rect.y) * screen_width + x + rect.x) * 3];
            std::int32_t cx = static_cast<std::int32_t>(x) + rect.x - cursor.left;
            std::int32_t cy = static_cast<std::int32_t>(y) + rect.y - cursor.top;
            std::uint32_t argb = 0;
            if (cx >= 0 && cy >= 0 && cx < cursor.width && cy < cursor.height)
                argb = cursor.argb[cy * cursor.width + cx];
            std::uint8_t alpha = argb >> 24;
            if (alpha == 255) {
                ++opaque_checked;
                const std::uint8_t cursor_bgr[] = {std::uint8_t(argb), std::uint8_t(argb >> 8),
                                                   std::uint8_t(argb >> 16)};
                mismatches += !std::equal(cursor_bgr, cursor_bgr + 3, got);
            } else if (alpha == 0) {
                mismatches += !std::equal(want, want + 3, got);
            }
            mismatches += got[3] != 0xFF;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(opaque_checked, 10);
}

TEST_F(X11CaptureTest, GrabsEqualTheFrameBufferWithTheCursorAtThePointer) {
    const Painter::Cursor cursor = painter_.cursor();
    ASSERT_FALSE(cursor.argb.empty());
    const std::vector<std::uint8_t> screen = frame_buffer();
    const DesktopRect rects[] = {{0, 0, screen_width, screen_height}, {64, 20, 200, 100}};
    for (auto transport : {x11::GrabTransport::SharedMemoryIfAvailable, x11::GrabTransport::PlainGetImage}) {
        for (const DesktopRect& rect : rects) {
            auto capturer = x11::create_x11_capturer(rect, transport);
            ASSERT_TRUE(capturer);
            for (int repeat = 0; repeat < 2; ++repeat) {  // the buffers are reused
                auto grab = capturer->grab();
                ASSERT_TRUE(grab);
                expect_screen_with_cursor(*grab, rect, screen, cursor);
            }
        }
    }
}

TEST_F(X11CaptureTest, ARectangleOffTheScreenFailsToGrab) {
    auto capturer = create_screen_capturer({600, 0, 100, 100});
    ASSERT_TRUE(capturer);
    EXPECT_FALSE(capturer->grab());
}

TEST_F(X11CaptureTest, TheExcludedWindowNeverAppearsWhileOtherWindowsDo) {
    const DesktopRect rect{0, 0, screen_width, screen_height};
    auto capturer = create_screen_capturer(rect);
    ASSERT_TRUE(capturer);
    painter_.warp_pointer(600, 460);
    auto before = capturer->grab();
    ASSERT_TRUE(before);
    const std::vector<std::uint8_t> without(before->begin(), before->end());

    // A shaped, override-redirect window stands in for the overlay; an ordinary one must stay visible.
    const xcb_window_t overlay = painter_.window(50, 60, 300, 200, true);
    const xcb_window_t other = painter_.window(400, 300, 100, 80, true, 5);
    x11::set_capture_excluded_window(overlay);  // as the overlay does, before it is first shown
    ASSERT_TRUE(capturer->grab());
    painter_.map(overlay);
    painter_.paint(overlay, 300, 200, [](int, int) { return Painter::Bgr{0, 0, 255}; });

    auto excluded = capturer->grab();
    ASSERT_TRUE(excluded);
    EXPECT_TRUE(std::equal(without.begin(), without.end(), excluded->begin()));
    EXPECT_EQ(frame_buffer()[(100 * screen_width + 100) * 3 + 2], 255);  // yet it is on screen

    painter_.map(other);
    painter_.paint(other, 100, 80, [](int, int) { return Painter::Bgr{0, 255, 0}; });
    auto with_other = capturer->grab();
    ASSERT_TRUE(with_other);
    const std::vector<std::uint8_t> whole(with_other->begin(), with_other->end());
    auto bgr = [&](const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t x,
                   std::uint32_t y) {
        const std::uint8_t* p = &pixels[(std::size_t{y} * width + x) * 4];
        return std::array{p[0], p[1], p[2]};
    };
    using Bgr = std::array<std::uint8_t, 3>;
    EXPECT_EQ(bgr(whole, screen_width, 405, 305), (Bgr{0, 255, 0}));   // inside the border
    EXPECT_EQ(bgr(whole, screen_width, 402, 302), (Bgr{255, 0, 0}));   // the border
    EXPECT_EQ(bgr(whole, screen_width, 100, 100), pattern(100, 100));  // under the overlay

    // A monitor that does not start at the origin is rebuilt at its own offset.
    const DesktopRect right{320, 0, 320, 480};
    auto right_capturer = create_screen_capturer(right);
    ASSERT_TRUE(right_capturer);
    auto right_grab = right_capturer->grab();
    ASSERT_TRUE(right_grab);
    for (std::uint32_t y = 0; y < right.height; ++y)
        ASSERT_TRUE(std::equal(whole.begin() + (y * screen_width + right.x) * 4,
                               whole.begin() + (y * screen_width + right.x + right.width) * 4,
                               right_grab->begin() + y * right.width * 4))
            << "row " << y;

    // Without the exclusion the overlay is captured like any window.
    x11::set_capture_excluded_window(0);
    auto plain = capturer->grab();
    ASSERT_TRUE(plain);
    EXPECT_EQ((*plain)[(100 * screen_width + 100) * 4 + 2], 255);
    painter_.unmap(other);
    painter_.unmap(overlay);
}

TEST_F(X11CaptureTest, ACapturerThatReplacesAnotherKeepsTheShownOverlayOut) {
    const xcb_window_t overlay = painter_.window(50, 60, 300, 200, true);
    x11::set_capture_excluded_window(overlay);
    auto first = create_screen_capturer({0, 0, screen_width, screen_height});
    ASSERT_TRUE(first);
    painter_.map(overlay);
    painter_.paint(overlay, 300, 200, [](int, int) { return Painter::Bgr{0, 0, 255}; });

    // As the capture loop does for another monitor: the new capturer first, then the old one goes.
    // Had the windows been unredirected in between, the desktop (which never repaints) would have
    // been copied afresh from a screen showing the overlay.
    auto second = create_screen_capturer({0, 0, screen_width, screen_height});
    ASSERT_TRUE(second);
    first.reset();
    auto grab = second->grab();
    ASSERT_TRUE(grab);
    const std::uint8_t* under = &(*grab)[(100 * screen_width + 100) * 4];
    EXPECT_EQ((Painter::Bgr{under[0], under[1], under[2]}), pattern(100, 100));
    painter_.unmap(overlay);
}

}  // namespace
}  // namespace tarvo::platform
