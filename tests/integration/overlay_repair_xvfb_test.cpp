// The screen grab while the overlay shows drawings and its frame: everywhere, including under
// the frame and the strokes, it equals the screen with the overlay hidden. Tried on the root
// backgrounds that desktops use (a plain colour, a picture set only as the root's background, a
// wallpaper pixmap announced in _XROOTPMAP_ID), with and without a compositor.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <thread>

#include "client/overlay/overlay_state.hpp"
#include "platform/capture.hpp"
#include "platform/overlay_footprint.hpp"
#include "platform/overlay_surface.hpp"
#include "support/child_process.hpp"
#include "support/wait.hpp"
#include "support/x_probe.hpp"
#include "support/x_test_window.hpp"
#include "support/xvfb.hpp"

namespace tarvo::client {
namespace {

using namespace std::chrono_literals;
using test::Rgb;

constexpr int kWidth = 640, kHeight = 480;
constexpr Rgb kStroke{0, 0, 255};

enum class Root { PlainColour, PictureOnly, WallpaperProperty };

struct Case {
    const char* name;
    Root root;
    bool compositor;
};

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// Test names stay the same from one listing to the next (the default printer shows the bytes).
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

OverlayCmd stroke(std::uint64_t id, std::vector<Point> points) {
    Shape shape;
    shape.id = id;
    shape.kind = ShapeKind::Pen;
    shape.color = {0, 0, 255, 255};
    shape.width = 14;
    shape.points = std::move(points);
    shape.done = true;
    shape.keep = true;
    return {OverlayCmd::Upsert{shape}};
}

test::RgbImage grab_as_rgb(std::span<const std::uint8_t> bgrx) {
    test::RgbImage image{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 3)};
    for (std::size_t i = 0; i < std::size_t{kWidth} * kHeight; ++i) {
        image.pixels[i * 3] = bgrx[i * 4 + 2];
        image.pixels[i * 3 + 1] = bgrx[i * 4 + 1];
        image.pixels[i * 3 + 2] = bgrx[i * 4];
    }
    return image;
}

// Pixels that differ, leaving out the square where the grab draws the pointer.
int differing_pixels(const test::RgbImage& a, const test::RgbImage& b, int pointer_x, int pointer_y) {
    int count = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (std::abs(x - pointer_x) < 40 && std::abs(y - pointer_y) < 40) continue;
            if (a.at(x, y) != b.at(x, y)) ++count;
        }
    return count;
}

class OverlayRepairTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok());
        switch (GetParam().root) {
            case Root::PlainColour:
                ASSERT_EQ(xvfb_.run("xsetroot -solid '#3a6ea5'"), 0);
                break;
            case Root::PictureOnly: {
                // One file per display: the cases run side by side.
                const std::string picture =
                    ::testing::TempDir() + "root-picture-" + std::to_string(::getpid()) + ".png";
                ASSERT_EQ(xvfb_.run("/usr/bin/convert -size 640x480 gradient:'#204060-#e0c0a0' " + picture),
                          0);
                // It sets the root's background and exits with 1 when it has no window to show.
                xvfb_.run("/usr/bin/display -window root " + picture);
                std::remove(picture.c_str());
                ASSERT_FALSE(test::grab_screen(xvfb_.display()).at(320, 470) == (Rgb{0, 0, 0}));
                break;
            }
            case Root::WallpaperProperty:
                ASSERT_TRUE(test::set_desktop_background(xvfb_.display(), {0x5a, 0x6e, 0x82}));
                break;
        }
        if (GetParam().compositor) {
            compositor_ = test::ChildProcess({.argv = {"xcompmgr"}, .env = {{"DISPLAY", xvfb_.display()}}});
            ASSERT_TRUE(compositor_.started());
        }
        // The pointer sits where nothing is drawn; the grab draws it, the screenshot does not.
        ASSERT_TRUE(test::xdotool(xvfb_.display(), {"mousemove", "600", "40"}));
    }

    // Two screenshots in a row that agree: nothing is still being painted.
    test::RgbImage settled_screen() {
        test::RgbImage last = test::grab_screen(xvfb_.display());
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(100ms);
            test::RgbImage now = test::grab_screen(xvfb_.display());
            if (now.pixels == last.pixels) return now;
            last = std::move(now);
        }
        return last;
    }

    test::Xvfb xvfb_{test::XvfbOptions{kWidth, kHeight, 24, {}}};
    test::ChildProcess compositor_;
};

TEST_P(OverlayRepairTest, GrabUnderTheFrameAndTheDrawingsIsTheScreenWithoutThem) {
    const std::string& display = xvfb_.display();
    test::XTestWindow window(display, {120, 90, 300, 200});
    ASSERT_TRUE(window.ok());
    const auto footprint = std::make_shared<platform::OverlayFootprint>();
    auto capturer = platform::create_screen_capturer({0, 0, kWidth, kHeight}, footprint);
    ASSERT_NE(capturer, nullptr);
    auto surface = platform::create_overlay_surface();
    ASSERT_NE(surface, nullptr);
    // The compositor owns its selection before the overlay is placed.
    if (GetParam().compositor) {
        ASSERT_TRUE(test::wait_until(
            [&] { return test::has_selection_owner(display, test::kCompositorSelection); }, 10s));
    }
    const test::RgbImage hidden = settled_screen();
    hidden.save_png(::testing::TempDir() + std::string("repair-hidden-") + GetParam().name + ".png");

    // One stroke over the window and the bare root, one over the root alone.
    OverlayState state(*surface, {}, footprint);
    state.run_pass({{OverlayCmd::Place{0, 0, kWidth, kHeight}},
                    stroke(1, {{0.1f, 0.3f}, {0.5f, 0.35f}, {0.9f, 0.3f}}),
                    stroke(2, {{0.2f, 0.85f}, {0.7f, 0.9f}})});
    test::RgbImage shown;
    ASSERT_TRUE(test::wait_until(
        [&] {
            surface->pump();
            shown = test::grab_screen(display);
            return test::count_colour(shown, {60, 130, 520, 50}, kStroke, 60) > 2000;
        },
        10s))
        << "the stroke never showed";
    shown.save_png(::testing::TempDir() + std::string("repair-shown-") + GetParam().name + ".png");
    EXPECT_GT(differing_pixels(shown, hidden, 600, 40), 2000) << "the overlay is not on the screen";

    // The first grabs may come before the windows' own pixmaps hold their pictures.
    int differing = -1;
    test::RgbImage grabbed;
    const bool matched = test::wait_until(
        [&] {
            auto grab = capturer->grab();
            if (!grab) return false;
            grabbed = grab_as_rgb(*grab);
            differing = differing_pixels(grabbed, hidden, 600, 40);
            return differing == 0;
        },
        5s);
    grabbed.save_png(::testing::TempDir() + std::string("repair-grab-") + GetParam().name + ".png");
    EXPECT_TRUE(matched) << differing << " pixels of the grab differ from the screen without the overlay";

    // Hidden again, nothing is repaired any more and the screen itself is what the grab shows.
    state.run_pass({{OverlayCmd::Hide{}}});
    EXPECT_TRUE(test::wait_until(
        [&] { return footprint->rects().empty(); },
        std::chrono::duration_cast<std::chrono::milliseconds>(platform::OverlayFootprint::kLinger) + 5s,
        10ms));
    // (A compositor may repaint the bare root its own way once the overlay has gone.)
    const test::RgbImage after = settled_screen();
    EXPECT_TRUE(test::wait_until(
        [&] {
            auto grab = capturer->grab();
            return grab && differing_pixels(grab_as_rgb(*grab), after, 600, 40) == 0;
        },
        5s));
}

INSTANTIATE_TEST_SUITE_P(Desktops, OverlayRepairTest,
                         ::testing::Values(Case{"PlainColour", Root::PlainColour, false},
                                           Case{"PictureOnly", Root::PictureOnly, false},
                                           Case{"WallpaperProperty", Root::WallpaperProperty, false},
                                           Case{"PlainColourComposited", Root::PlainColour, true},
                                           Case{"PictureOnlyComposited", Root::PictureOnly, true},
                                           Case{"WallpaperPropertyComposited", Root::WallpaperProperty,
                                                true}),
                         case_name);

}  // namespace
}  // namespace tarvo::client
