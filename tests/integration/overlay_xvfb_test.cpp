// The overlay window on a real X server without a compositor: what is drawn shows on screen,
// pointer clicks pass through it, and it is named to the screen grab as the window to leave out.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "client/overlay/overlay_state.hpp"
#include "client/overlay/overlay_thread.hpp"
#include "platform/capture.hpp"
#include "platform/linux/capture_exclusion.hpp"
#include "platform/overlay_surface.hpp"
#include "support/child_process.hpp"
#include "support/wait.hpp"
#include "support/x_probe.hpp"
#include "support/x_test_window.hpp"
#include "support/xvfb_suite.hpp"

namespace tarvo::client {
namespace {

using namespace std::chrono_literals;
using test::Rgb;

constexpr Rgb kStroke{0, 0, 255};
constexpr Rgb kFrame{255, 120, 0};

OverlayCmd thick_line(std::uint64_t id, Rgba color) {
    Shape shape;
    shape.id = id;
    shape.kind = ShapeKind::Pen;
    shape.color = color;
    shape.width = 12;
    shape.points = {{0.25f, 0.5f}, {0.75f, 0.5f}};
    return {OverlayCmd::Upsert{shape}};
}

class OverlayXvfbTest : public test::XvfbSuite {};

TEST_F(OverlayXvfbTest, DrawingShowsOnScreenAndClicksReachTheWindowBelow) {
    test::XTestWindow below(display(), {100, 100, 600, 400});
    ASSERT_TRUE(below.ok());
    auto surface = platform::create_overlay_surface();
    ASSERT_NE(surface, nullptr);
    OverlayState state(*surface);

    // The overlay covers the test window's area: 400 x 300 at (200, 150).
    state.run_pass({{OverlayCmd::Place{200, 150, 400, 300}}, thick_line(1, {0, 0, 255, 255})});
    const auto overlay =
        test::wait_for_window(display(), test::viewable(test::with_class("TarvoOverlay")), 5s);
    ASSERT_TRUE(overlay.has_value());
    EXPECT_TRUE(overlay->override_redirect);
    EXPECT_EQ(overlay->rect.x, 200);
    EXPECT_EQ(overlay->rect.width, 400);
    EXPECT_EQ(platform::x11::capture_excluded_window(), overlay->id);

    // The stroke runs across the middle of the overlay, from x 300 to 500 at y 300.
    test::RgbImage screen;
    struct Save {
        test::RgbImage& s;
        ~Save() { s.save_png(::testing::TempDir() + "overlay_on_screen.png"); }
    } save{screen};
    ASSERT_TRUE(test::wait_until(
        [&] {
            surface->pump();
            screen = test::grab_screen(display());
            return test::count_colour(screen, {350, 296, 100, 8}, kStroke, 8) == 800;
        },
        5s));
    EXPECT_EQ(test::count_colour(screen, {210, 150, 380, 3}, kFrame, 8), 380 * 3);
    // Transparent parts show the window below unchanged.
    EXPECT_EQ(screen.at(400, 250), below.pattern_at(300, 150));

    // The client's own grab of the same area leaves the overlay out: the window below shows
    // (away from the screen centre, where the grab draws the pointer).
    const auto capturer = platform::create_screen_capturer({200, 150, 400, 300});
    ASSERT_NE(capturer, nullptr);
    const std::pair<int, int> probes[] = {{460, 300}, {350, 298}, {400, 151}, {201, 250}};
    const auto shows_the_window_below = [&] {
        const auto grab = capturer->grab();
        if (!grab) return false;
        return std::all_of(std::begin(probes), std::end(probes), [&](const auto& probe) {
            const auto [x, y] = probe;
            const std::size_t at =
                (static_cast<std::size_t>(y - 150) * 400 + static_cast<std::size_t>(x - 200)) * 4;
            return Rgb{(*grab)[at + 2], (*grab)[at + 1], (*grab)[at]} == below.pattern_at(x - 100, y - 100);
        });
    };
    // The first grabs may come before the windows have repainted into their own pixmaps.
    EXPECT_TRUE(test::wait_until(shows_the_window_below, 5s));

    below.clear_received();
    ASSERT_TRUE(test::click_at(display(), 450, 300));  // not the screen centre: the pointer starts there
    ASSERT_TRUE(test::wait_until(
        [&] {
            for (const auto& input : below.received()) {
                if (input.kind == test::ReceivedInput::Kind::ButtonDown && input.root_x == 450) return true;
            }
            return false;
        },
        5s));

    // A window opened later over the stroke goes below the overlay again.
    test::XTestWindow later(display(), {250, 250, 300, 100});
    ASSERT_TRUE(later.ok());
    EXPECT_TRUE(test::wait_until(
        [&] {
            surface->pump();
            return test::count_colour(test::grab_screen(display()), {350, 296, 100, 8}, kStroke, 8) == 800;
        },
        5s));

    state.run_pass({{OverlayCmd::Hide{}}});
    EXPECT_EQ(platform::x11::capture_excluded_window(), 0u);
    EXPECT_TRUE(test::wait_until(
        [&] { return !test::find_window(display(), test::viewable(test::with_class("TarvoOverlay"))); }, 5s));
}

// Without a compositor nothing can blend: every stroke shows opaque in its own colour, the
// technician's highlighter (alpha 90) as well as a half-transparent pen.
TEST_F(OverlayXvfbTest, TranslucentStrokesShowOpaqueWithoutACompositor) {
    auto surface = platform::create_overlay_surface();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(surface->blends());
    const struct {
        ShapeKind kind;
        Rgba color;
    } strokes[] = {{ShapeKind::Pen, {0, 200, 0, 140}}, {ShapeKind::Highlight, {255, 230, 0, 90}}};
    for (const auto& stroke : strokes) {
        OverlayState state(*surface);
        OverlayCmd line = thick_line(1, stroke.color);
        std::get<OverlayCmd::Upsert>(line.value).shape.kind = stroke.kind;
        state.run_pass({{OverlayCmd::Place{0, 0, 800, 600}}, std::move(line)});
        const Rgb colour{stroke.color[0], stroke.color[1], stroke.color[2]};
        EXPECT_TRUE(test::wait_until(
            [&] {
                surface->pump();
                return test::count_colour(test::grab_screen(display()), {300, 296, 200, 8}, colour, 8) ==
                       1600;
            },
            5s))
            << "alpha " << int{stroke.color[3]};
        state.run_pass({{OverlayCmd::Hide{}}});
    }
}

TEST_F(OverlayXvfbTest, OverlayThreadFollowsTheQueue) {
    auto [sender, ended] = spawn_overlay();
    sender->send({OverlayCmd::Place{10, 20, 300, 200}});
    const auto overlay =
        test::wait_for_window(display(), test::viewable(test::with_class("TarvoOverlay")), 5s);
    ASSERT_TRUE(overlay.has_value());
    EXPECT_EQ(overlay->rect.y, 20);
    EXPECT_TRUE(test::wait_until(
        [&] {
            return test::count_colour(test::grab_screen(display()), {10, 20, 300, 3}, kFrame, 8) == 900;
        },
        5s));
    sender->send({OverlayCmd::Hide{}});
    EXPECT_TRUE(test::wait_until(
        [&] { return !test::find_window(display(), test::viewable(test::with_class("TarvoOverlay"))); }, 5s));
    // Without a sender the thread ends and takes its window with it.
    sender.reset();
    EXPECT_TRUE(test::wait_until(
        [&] { return !test::find_window(display(), test::with_class("TarvoOverlay")); }, 5s));
    EXPECT_EQ(ended.wait_for(5s), std::future_status::ready);
}

// With a compositor the window blends: translucent strokes mix with what is below.
class CompositedOverlayXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok());
        compositor_ = test::ChildProcess({.argv = {"xcompmgr"}, .env = {{"DISPLAY", xvfb_.display()}}});
        ASSERT_TRUE(compositor_.started());
    }

    test::Xvfb xvfb_{test::XvfbOptions{640, 480, 24, {}}};
    test::ChildProcess compositor_;
};

TEST_F(CompositedOverlayXvfbTest, TranslucentStrokesBlendWithTheWindowBelow) {
    const std::string& display = xvfb_.display();
    test::XTestWindow below(display, {0, 0, 640, 480}, 640);  // one block: a single colour
    ASSERT_TRUE(below.ok());
    auto surface = platform::create_overlay_surface();
    ASSERT_NE(surface, nullptr);
    // The compositor must own its selection before the overlay is placed.
    ASSERT_TRUE(test::wait_until(
        [&] { return test::has_selection_owner(display, test::kCompositorSelection); }, 10s));
    OverlayState state(*surface);
    state.run_pass({{OverlayCmd::Place{0, 0, 640, 480}}, thick_line(1, {0, 0, 255, 100})});
    const Rgb under = below.pattern_at(320, 240);
    const auto blend = [](int src, int dst) { return (src * 100 + dst * 155) / 255; };
    const Rgb expected{static_cast<std::uint8_t>(blend(0, under[0])),
                       static_cast<std::uint8_t>(blend(0, under[1])),
                       static_cast<std::uint8_t>(blend(255, under[2]))};
    test::RgbImage screen;
    EXPECT_TRUE(test::wait_until(
        [&] {
            surface->pump();
            screen = test::grab_screen(display);
            return test::count_colour(screen, {240, 236, 160, 8}, expected, 6) == 160 * 8;
        },
        5s));
    // Away from the stroke the window below shows unchanged.
    EXPECT_EQ(test::count_colour(screen, {240, 300, 160, 8}, under, 2), 160 * 8);
}

// A compositor that starts while the overlay is shown, and stops again: the overlay follows
// each change, blending while it runs and opaque (never a black window) without it.
TEST(CompositorChangeOverlayXvfbTest, TheOverlayFollowsACompositorStartingAndStopping) {
    test::Xvfb xvfb(test::XvfbOptions{640, 480, 24, {}});
    ASSERT_TRUE(xvfb.ok());
    const std::string& display = xvfb.display();
    test::XTestWindow below(display, {0, 0, 640, 480}, 640);  // one block: a single colour
    ASSERT_TRUE(below.ok());
    auto surface = platform::create_overlay_surface();
    ASSERT_NE(surface, nullptr);
    OverlayState state(*surface);
    OverlayCmd line = thick_line(1, {0, 0, 255, 100});
    std::get<OverlayCmd::Upsert>(line.value).shape.kind = ShapeKind::Highlight;
    state.run_pass({{OverlayCmd::Place{0, 0, 640, 480}}, std::move(line)});

    const Rgb under = below.pattern_at(320, 240);
    const auto blend = [](int src, int dst) {
        return static_cast<std::uint8_t>((src * 100 + dst * 155) / 255);
    };
    const Rgb blended{blend(0, under[0]), blend(0, under[1]), blend(255, under[2])};
    test::RgbImage screen;
    // What the overlay thread does between commands: handle the window's events, repaint if asked.
    const auto shows = [&](const Rgb& stroke) {
        return test::wait_until(
            [&] {
                surface->pump();
                state.run_pass({});
                screen = test::grab_screen(display);
                return test::count_colour(screen, {240, 236, 160, 8}, stroke, 6) == 160 * 8 &&
                       test::count_colour(screen, {240, 300, 160, 8}, under, 2) == 160 * 8;
            },
            10s);
    };
    const auto save = [&](const char* name) { screen.save_png(::testing::TempDir() + name); };

    EXPECT_TRUE(shows(kStroke)) << "no compositor yet: the highlighter opaque";
    save("overlay_before_compositor.png");

    test::ChildProcess compositor({.argv = {"xcompmgr"}, .env = {{"DISPLAY", display}}});
    ASSERT_TRUE(compositor.started());
    EXPECT_TRUE(shows(blended)) << "the compositor started: the highlighter blends";
    EXPECT_TRUE(surface->blends());
    save("overlay_with_compositor.png");

    compositor.stop();
    EXPECT_TRUE(shows(kStroke)) << "the compositor stopped: opaque again";
    EXPECT_FALSE(surface->blends());
    save("overlay_after_compositor.png");
}

}  // namespace
}  // namespace tarvo::client
