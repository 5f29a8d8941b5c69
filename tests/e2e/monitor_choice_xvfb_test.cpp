// A client with two monitors: the technician's chooser switches the stream and the overlay to the
// other one.

#include "support/child_process.hpp"
#include "support/live_session_test.hpp"
#include "support/wait.hpp"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

class MonitorsTest : public LiveSessionTest {
protected:
    MonitorsTest() : LiveSessionTest(LiveSessionOptions{.client_width = 2048}) {}
    void SetUp() override {
        // Two logical monitors side by side on the client's screen, the left one primary.
        ASSERT_EQ(run_command({.argv = {"xrandr", "--setmonitor", "*LEFT", "1024/271x768/203+0+0", "screen"},
                               .env = {{"DISPLAY", live_.client_display()}}},
                              10s),
                  0);
        ASSERT_EQ(run_command({.argv = {"xrandr", "--setmonitor", "RIGHT", "1024/271x768/203+1024+0", "none"},
                               .env = {{"DISPLAY", live_.client_display()}}},
                              10s),
                  0);
        LiveSessionTest::SetUp();
    }
};

TEST_F(MonitorsTest, ChoosingTheSecondMonitorStreamsItAndMovesTheOverlay) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    auto overlay = live_.overlay_window();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->rect.x, 0);
    EXPECT_EQ(overlay->rect.width, 1024);

    // A window of its own on the right monitor, painted in larger blocks.
    PixelRect right_window{1024 + 200, 150, 480, 360};
    XTestWindow other(live_.client_display(), right_window, 60);
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(tech_->select_monitor(1)) << "no monitor chooser";
    PixelRect part{60, 60, 240, 180};
    auto needle = other.pattern().crop(part);
    // On the right monitor's frame the window sits 1024 pixels further left.
    std::array<int, 2> at{right_window.x - 1024 + part.x, right_window.y + part.y};
    EXPECT_TRUE(wait_until([&] { return tech_->locate(needle, at).has_value(); }, 30s, 500ms))
        << "the technician never showed the second monitor";
    EXPECT_TRUE(wait_until(
        [&] {
            auto moved = live_.overlay_window(0ms);
            return moved && moved->rect.x == 1024 && moved->rect.width == 1024;
        },
        20s))
        << "the overlay did not move to the second monitor";
    tech_->save(live_.artifacts() / "technician-second-monitor.png");
    live_.screenshot(live_.client_display(), "client-second-monitor");
}

}  // namespace
}  // namespace tarvo::test
