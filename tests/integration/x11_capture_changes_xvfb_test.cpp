// A capturer that returns its previous picture while nothing changed must still show every
// change in the next grab: each grab is compared with the first grab of a new capturer.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <vector>

#include "client/capture/tiles.hpp"
#include "platform/linux/capture_exclusion.hpp"
#include "platform/linux/x11_capture.hpp"
#include "support/x_painter.hpp"
#include "support/xvfb.hpp"

namespace tarvo::platform {
namespace {

constexpr std::uint16_t screen_width = 480, screen_height = 360;
using Painter = test::XPainter;
using Pixels = std::vector<std::uint8_t>;

Painter::Bgr pattern(int x, int y) {
    return {static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 5),
            static_cast<std::uint8_t>(x ^ y)};
}

Painter::Bgr solid(std::uint8_t b, std::uint8_t g, std::uint8_t r, int, int) {
    return {b, g, r};
}

class X11CaptureChangesTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() {
        xvfb_ = new test::Xvfb({.width = screen_width, .height = screen_height, .depth = 24, .fbdir = {}});
    }
    static void TearDownTestSuite() { delete xvfb_; }
    void SetUp() override {
        ASSERT_TRUE(xvfb_->ok());
        desktop_ = painter_.window(0, 0, screen_width, screen_height, false);
        painter_.map(desktop_);
        painter_.paint(desktop_, screen_width, screen_height, pattern);
        painter_.warp_pointer(30, 30);
    }
    void TearDown() override { x11::set_capture_excluded_window(0); }

    static Pixels grab(ScreenCapturer& capturer) {
        auto pixels = capturer.grab();
        EXPECT_TRUE(pixels);
        return pixels ? Pixels(pixels->begin(), pixels->end()) : Pixels{};
    }
    // What a capturer with no earlier picture reads now.
    Pixels truth() const {
        auto fresh = create_screen_capturer(rect_);
        EXPECT_TRUE(fresh);
        return fresh ? grab(*fresh) : Pixels{};
    }

    static test::Xvfb* xvfb_;
    const DesktopRect rect_{0, 0, screen_width, screen_height};
    Painter painter_;
    xcb_window_t desktop_ = 0;
};
test::Xvfb* X11CaptureChangesTest::xvfb_ = nullptr;

TEST_P(X11CaptureChangesTest, EveryChangeAppearsInTheNextGrabAndNothingElseDoes) {
    const bool exclude = GetParam();
    // A window below the overlay stand-in and wholly covered by it.
    const xcb_window_t under = painter_.window(80, 80, 50, 40, true);
    painter_.map(under);
    painter_.paint(under, 50, 40, [](int x, int y) { return solid(90, 90, 90, x, y); });
    const xcb_window_t overlay = painter_.window(40, 40, 200, 150, true);
    if (exclude) x11::set_capture_excluded_window(overlay);
    auto capturer = create_screen_capturer(rect_);
    ASSERT_TRUE(capturer);
    painter_.map(overlay);
    painter_.paint(overlay, 200, 150, [](int x, int y) { return solid(0, 0, 255, x, y); });

    Pixels previous = grab(*capturer);
    ASSERT_EQ(previous, truth());
    ASSERT_EQ(grab(*capturer), previous);  // an unchanged screen

    // After each step the grab is what a new capturer reads, and differs from the one before
    // wherever the step shows in it (what the overlay hides shows only while it is left out).
    auto expect_change_appears = [&](const char* what, bool shows) {
        const Pixels now = grab(*capturer);
        if (shows) {
            EXPECT_NE(now, previous) << what;
        }
        EXPECT_EQ(now, truth()) << what;
        EXPECT_EQ(grab(*capturer), now) << what << ", grabbed again";
        previous = now;
    };
    painter_.paint(desktop_, 60, 30, [](int x, int y) { return solid(10, 200, 30, x, y); });
    expect_change_appears("drawing outside the overlay", true);
    painter_.paint(under, 50, 40, [](int x, int y) { return solid(200, 20, 90, x, y); });
    expect_change_appears("drawing under the overlay", exclude);
    painter_.unmap(under);
    expect_change_appears("a window under the overlay unmapped", exclude);
    const xcb_window_t other = painter_.window(300, 250, 60, 50, true);
    painter_.map(other);
    painter_.paint(other, 60, 50, [](int x, int y) { return solid(250, 250, 0, x, y); });
    expect_change_appears("a window mapped", true);
    painter_.unmap(other);  // unredirected, nothing repaints the desktop there
    expect_change_appears("a window unmapped", exclude);
    painter_.warp_pointer(300, 200);
    expect_change_appears("a pointer move", true);
    painter_.warp_pointer(100, 90);
    expect_change_appears("a pointer move over the overlay", true);

    // The overlay's own drawing shows only where the overlay is grabbed.
    painter_.paint(overlay, 200, 150, [](int x, int y) { return solid(0, 255, 255, x, y); });
    expect_change_appears("drawing on the overlay", !exclude);
    painter_.unmap(overlay);
}

// Where the grabs report the damage they read again, the blocks found changed within it are those
// that a compare of the whole frame finds.
TEST_P(X11CaptureChangesTest, DamageReportedByTheGrabsHoldsEveryChangedBlock) {
    const bool exclude = GetParam();
    const xcb_window_t overlay = painter_.window(300, 20, 100, 60, true);
    if (exclude) x11::set_capture_excluded_window(overlay);
    std::vector<xcb_window_t> windows;
    for (auto [x, y, w, h] : {std::array{10, 10, 30, 20}, {200, 150, 70, 40}, {130, 290, 300, 50}}) {
        windows.push_back(
            painter_.window(std::int16_t(x), std::int16_t(y), std::uint16_t(w), std::uint16_t(h), true));
        painter_.map(windows.back());
    }
    painter_.map(overlay);
    auto capturer = create_screen_capturer(rect_);
    ASSERT_TRUE(capturer);
    Pixels previous = grab(*capturer);
    int reported = 0;
    auto expect_same_blocks = [&](const char* what) {
        const Pixels now = grab(*capturer);
        const auto changes = capturer->last_grab_changes();
        std::vector<client::TileRect> damage;
        if (changes) {
            ++reported;
            for (const DesktopRect& part : *changes)
                damage.push_back({std::uint32_t(part.x), std::uint32_t(part.y), part.width, part.height});
        }
        EXPECT_EQ(client::changed_tile_rects(now, previous, screen_width, screen_height, false,
                                             changes ? client::Damage(damage) : std::nullopt),
                  client::changed_tile_rects(now, previous, screen_width, screen_height, false))
            << what;
        previous = now;
    };
    expect_same_blocks("windows mapped");
    expect_same_blocks("nothing");
    const std::uint8_t shades[] = {40, 90, 160, 220};
    for (std::uint8_t shade : shades) {
        painter_.paint(windows[0], 30, 20, [&](int x, int y) { return solid(shade, 0, 0, x, y); });
        expect_same_blocks("one small window drawn");
        painter_.paint(windows[1], 70, 40, [&](int x, int y) { return solid(0, shade, 0, x, y); });
        painter_.paint(windows[2], 300, 50, [&](int x, int y) { return solid(0, 0, shade, x, y); });
        expect_same_blocks("two windows drawn");
        painter_.warp_pointer(std::int16_t(shade), std::int16_t(shade + 20));
        expect_same_blocks("a pointer move");
        painter_.paint(windows[2], 300, 50, [&](int x, int y) { return solid(0, 0, shade, x, y); });
        painter_.paint(overlay, 100, 60, [&](int x, int y) { return solid(shade, shade, 0, x, y); });
        expect_same_blocks("the same drawn again, and the overlay");
    }
    EXPECT_GE(reported, 12) << "the grabs hardly ever knew where they changed";
    // Checked once at the end: another capturer's windows would count as changes of the desktop.
    EXPECT_TRUE(previous == truth());
    painter_.unmap(overlay);
}

INSTANTIATE_TEST_SUITE_P(OverlayExcludedOrNot, X11CaptureChangesTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Excluded" : "Captured"; });

}  // namespace
}  // namespace tarvo::platform
