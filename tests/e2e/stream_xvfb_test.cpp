// What the technician sees: the client's screen as the client display holds it (within JPEG's
// losses), and never the overlay that covers it on the client.

#include "support/live_session_test.hpp"
#include "support/wait.hpp"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

class StreamTest : public LiveSessionTest {};

constexpr Rgb kOverlayFrame{255, 120, 0};
constexpr Rgb kPenRed{235, 40, 40};

TEST_F(StreamTest, TechnicianShowsTheClientScreenAndNotTheOverlayFrame) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    ASSERT_TRUE(wait_for_overlay(true));
    auto client = live_.screenshot(live_.client_display(), "client-display");
    auto tech = tech_->grab();
    tech.save_png(live_.artifacts() / "technician-session.png");

    // The whole desktop window, compared pixel for pixel: JPEG at quality 70 stays well within this.
    auto [x, y] = tech_position_of(kDesktopWindow.x, kDesktopWindow.y);
    auto shown = tech.crop({x, y, kDesktopWindow.width, kDesktopWindow.height});
    EXPECT_LT(mean_abs_difference(shown, client.crop(kDesktopWindow)), 8.0);

    // The client's screen carries the orange frame along its top edge; the technician's copy does not.
    int width = live_.options().client_width;
    EXPECT_GT(count_colour(client, {0, 0, width, 6}, kOverlayFrame, 40), width);
    auto [ix, iy] = tech_position_of(0, 0);
    EXPECT_LT(count_colour(tech, {ix, iy, width, 6}, kOverlayFrame, 40), 10);
}

TEST_F(StreamTest, ScreenChangesReachTheTechnician) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    // The desktop window goes away: the technician's view follows, showing the root's grey there.
    desktop_.reset();
    auto [x, y] = tech_position_of(kDesktopWindow.x + 100, kDesktopWindow.y + 100);
    EXPECT_TRUE(wait_until(
        [&, x = x, y = y] {
            auto tech = tech_->grab();
            return count_colour(tech, {x, y, 200, 200}, kClientDesktop, 12) > 200 * 200 * 9 / 10;
        },
        20s, 250ms))
        << "the change never showed on the technician";
}

TEST_F(StreamTest, PenStrokeShowsOnTheClientOverlay) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    // Along the middle of a row of the desktop window's blocks, none of them red.
    int row = kDesktopWindow.y + 5 * 40 + 20;
    PixelRect strip{kDesktopWindow.x + 120, row - 6, 260, 12};
    auto red_in_strip = [&] {
        auto client = grab_screen(live_.client_display(), strip);
        return count_colour(client, {0, 0, strip.width, strip.height}, kPenRed, 40);
    };
    ASSERT_LT(red_in_strip(), 100) << "the desktop itself looks like the stroke";
    ASSERT_NO_FATAL_FAILURE(draw_stroke({kDesktopWindow.x + 100, row}, {kDesktopWindow.x + 400, row}));
    // Not kept: it shows for 4 s, then fades.
    EXPECT_TRUE(wait_until([&] { return red_in_strip() > 500; }, 10s, 100ms))
        << "the stroke never showed on the client";
    live_.screenshot(live_.client_display(), "client-stroke");
    tech_->save(live_.artifacts() / "technician-stroke.png");
}

TEST_F(StreamTest, PenArrowAndRectangleShowOnTheClientOverlay) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    // Below the desktop window the desktop is plain, so every red pixel there is a drawing.
    PixelRect area{460, 520, 480, 220};
    auto red_in_area = [&] {
        auto client = grab_screen(live_.client_display(), area);
        return count_colour(client, {0, 0, area.width, area.height}, kPenRed, 40);
    };
    ASSERT_EQ(red_in_area(), 0);
    struct Case {
        int tool;
        const char* name;
    };
    for (auto c : {Case{1, "pen"}, Case{3, "arrow"}, Case{4, "rectangle"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(tech_->choose_tool(c.tool));
        auto a = tech_position_of(area.x + 30, area.y + 30), b = tech_position_of(area.x + 430, area.y + 190);
        ASSERT_TRUE(tech_->drag(a[0], a[1], b[0], b[1]));
        EXPECT_TRUE(wait_until([&] { return red_in_area() > 300; }, 10s, 100ms)) << "nothing drawn";
        live_.screenshot(live_.client_display(), std::string("client-") + c.name);
        ASSERT_TRUE(tech_->click_toolbar_button(TechWindowDriver::ToolbarButton::Clear));
        ASSERT_TRUE(wait_until([&] { return red_in_area() == 0; }, 10s, 100ms)) << "\"Limpar\" left it";
    }
}

TEST_F(StreamTest, KeptDrawingStaysUntilCleared) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    int row = kDesktopWindow.y + 5 * 40 + 20;
    PixelRect strip{kDesktopWindow.x + 120, row - 6, 260, 12};
    auto red_in_strip = [&] {
        auto client = grab_screen(live_.client_display(), strip);
        return count_colour(client, {0, 0, strip.width, strip.height}, kPenRed, 40);
    };
    ASSERT_TRUE(tech_->toggle_keep_drawings()) << "no \"Manter desenhos\" check box";
    ASSERT_NO_FATAL_FAILURE(draw_stroke({kDesktopWindow.x + 100, row}, {kDesktopWindow.x + 400, row}));
    ASSERT_TRUE(wait_until([&] { return red_in_strip() > 500; }, 10s, 100ms)) << "the stroke never showed";
    // A stroke that is not kept is gone 5.2 s after it is finished; this one stays.
    EXPECT_FALSE(wait_until([&] { return red_in_strip() < 500; }, 7s, 250ms)) << "the kept stroke faded";
    ASSERT_TRUE(tech_->click_toolbar_button(TechWindowDriver::ToolbarButton::Clear));
    EXPECT_TRUE(wait_until([&] { return red_in_strip() < 50; }, 10s, 100ms)) << "\"Limpar\" left the stroke";
}

}  // namespace
}  // namespace tarvo::test
