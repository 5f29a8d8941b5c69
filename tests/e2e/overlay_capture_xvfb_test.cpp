// The overlay covers the client's screen with the technician's drawings and an orange frame, and
// the client's own stream leaves both out: the technician's frame buffer (here, the technician's
// connection handling in this process) holds the desktop beneath.

#include <gtest/gtest.h>

#include <fstream>

#include "support/child_process.hpp"
#include "support/tarvo_roles.hpp"
#include "support/tech_core_host.hpp"
#include "support/wait.hpp"
#include "support/x_probe.hpp"
#include "support/x_test_window.hpp"
#include "support/xvfb.hpp"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

// Runs a client role on an Xvfb screen against a technician host inside the test process, and
// compares what the screen shows with what the stream carries. SetUp ends with a session running
// and a first frame received. The tests then send drawings through host_ and grab the display to
// see the overlay; the stream test also reads host_->pixel. desktop_ gives the colours expected
// beneath the strokes.
constexpr int kWidth = 1024, kHeight = 768;
constexpr Rgb kOverlayFrame{255, 120, 0};
constexpr Rgb kPenRed{235, 40, 40};

// Compares red, green and blue one by one and ignores the fourth byte. With tolerance 40, {200,
// 70, 60} is near {235, 40, 40}, as the differences are 35, 30 and 20.
bool near(std::array<std::uint8_t, 4> p, Rgb c, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(p[i]) - int(c[i])) > tolerance) return false;
    return true;
}

class OverlayCaptureTest : public ::testing::Test {
protected:
    // The order matters: the host's port is part of the URL, and the URL goes into both the
    // consent file and the client's options, so the client starts last. A failed ASSERT here keeps
    // the test body from running, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok());
        set_desktop_background(xvfb_.display(), {0x5a, 0x6e, 0x82});
        desktop_ = std::make_unique<XTestWindow>(xvfb_.display(), kDesktop);
        ASSERT_TRUE(desktop_->ok());
        host_ = TechCoreHost::start();
        ASSERT_TRUE(host_);
        // A consent given a minute ago: the request is accepted without a question.
        auto url = local_server_url(host_->port());
        std::filesystem::create_directories(home_.local_app_data() / "Tarvo");
        // The first line is the server's URL, the second a time in seconds. The stream closes with
        // the statement, so the file is complete before the client starts.
        std::ofstream(home_.local_app_data() / "Tarvo" / "consentimento.txt")
            << url << "\n"
            << (std::time(nullptr) - 60) << "\n";
        client_ = start_client_role({.display = xvfb_.display(),
                                     .server_url = url,
                                     .computer_name = "PC-TESTE",
                                     .user_name = "maria",
                                     .home = &home_,
                                     .log = artifacts_ / "client.log"});
        ASSERT_TRUE(host_->wait_for_client(30s)) << "the client never said Hello";
        ASSERT_TRUE(host_->start_session(30s)) << "the client did not accept";
        ASSERT_TRUE(host_->wait_for_frame_after(0, 30s)) << "no frame arrived";
    }
    // The screen is saved while the client still runs, so the picture can show its overlay. The
    // log is read after the stop, and a sanitizer report fails a test whose own checks passed.
    void TearDown() override {
        grab_screen(xvfb_.display()).save_png(artifacts_ / "client-display.png");
        client_.process.stop();
        for (const auto& report : sanitizer_reports(artifacts_ / "client.log")) ADD_FAILURE() << report;
    }

    static constexpr PixelRect kDesktop{100, 100, 800, 500};
    std::filesystem::path artifacts_ = artifacts_dir(current_test_name());
    // Members are destroyed in reverse order, so the client's handle goes before the home it was
    // given, and the X server outlasts the window and the host.
    Xvfb xvfb_{XvfbOptions{.width = kWidth, .height = kHeight, .depth = 24, .fbdir = {}}};
    std::unique_ptr<XTestWindow> desktop_;
    std::unique_ptr<TechCoreHost> host_;
    TestHome home_{"overlay-client"};
    RoleProcess client_;
};

TEST_F(OverlayCaptureTest, DrawingAndFrameShowOnTheScreenButNotInTheStream) {
    // Along the middle of a row of the pattern's blocks, where JPEG keeps their colours.
    int row = kDesktop.y + 7 * 40 + 20;
    // Shape points are fractions of the screen: row 400 of 768 gives about 0.52, and x from 0.2 to
    // 0.8 runs from about 205 to 819.
    float y = static_cast<float>(row) / kHeight;
    Shape stroke{.id = 77,
                 .kind = ShapeKind::Pen,
                 .color = {235, 40, 40, 255},
                 .width = 12.0f,
                 .points = {{0.2f, y}, {0.5f, y}, {0.8f, y}},
                 .done = true,
                 .keep = true};
    // The band covers x 250 to 769, inside the stroke's ends. Fewer than 240 of its 3120 pixels
    // may be red now, so the later count of more than 2496 has to come from the stroke.
    ASSERT_LT(count_colour(grab_screen(xvfb_.display(), PixelRect{250, row - 3, 520, 6}), {0, 0, 520, 6},
                           kPenRed, 40),
              40 * 6)
        << "the desktop itself looks like the stroke";
    host_->send(TechMsg{TechMsg::Draw{stroke}});
    ASSERT_TRUE(wait_until(
        [&] {
            auto line = grab_screen(xvfb_.display(), PixelRect{250, row - 3, 520, 6});
            return count_colour(line, {0, 0, 520, 6}, kPenRed, 40) > 520 * 6 * 8 / 10;
        },
        15s))
        << "the stroke never showed on the client's screen";
    auto screen = grab_screen(xvfb_.display());
    // The top four rows hold 4096 pixels, and more than 1024 of them, over one full row's worth,
    // must be orange.
    EXPECT_GT(count_colour(screen, {0, 0, kWidth, 4}, kOverlayFrame, 40), kWidth)
        << "no orange frame on screen";

    // A key frame taken while both are on screen.
    auto before = host_->frame_version();
    // The version was read before asking, so a frame already held does not end the wait.
    host_->send(TechMsg{TechMsg::RequestKeyframe{}});
    ASSERT_TRUE(host_->wait_for_frame_after(before, 15s));
    // Runs from x 280 to 720, twelve centres, away from the block edges where JPEG mixes colours.
    for (int x = kDesktop.x + 4 * 40 + 20; x < 760; x += 40) {  // block centres under the stroke
        SCOPED_TRACE(x);
        auto p = host_->pixel(x, row);
        ASSERT_TRUE(p);
        // The pattern is addressed from the window's corner: screen point 280,400 is 180,300 in
        // it.
        auto beneath = desktop_->pattern_at(x - kDesktop.x, row - kDesktop.y);
        EXPECT_TRUE(near(*p, beneath, 40))
            << "the stream shows " << int((*p)[0]) << "," << int((*p)[1]) << "," << int((*p)[2])
            << " where the desktop is " << int(beneath[0]) << "," << int(beneath[1]) << ","
            << int(beneath[2]);
    }
    // Row 1 lies within the four rows where the orange was just counted on the screen.
    for (int x = 10; x < kWidth - 10; x += 50) {
        auto p = host_->pixel(x, 1);
        ASSERT_TRUE(p);
        EXPECT_FALSE(near(*p, kOverlayFrame, 40)) << "the overlay's frame is in the stream at x " << x;
    }
}

// The technician's highlighter (alpha 90) on a desktop without a compositor shows opaque; a
// compositor started during the session makes it blend with the desktop, and once it stops the
// stroke is opaque again.
TEST_F(OverlayCaptureTest, TheHighlighterShowsWithAndWithoutACompositor) {
    const int row = kDesktop.y + 7 * 40 + 20;
    const float y = static_cast<float>(row) / kHeight;
    const Rgb marker{255, 220, 0};
    host_->send(TechMsg{TechMsg::Draw{Shape{.id = 78,
                                            .kind = ShapeKind::Highlight,
                                            .color = {marker[0], marker[1], marker[2], 90},
                                            .width = 24.0f,
                                            .points = {{0.2f, y}, {0.5f, y}, {0.8f, y}},
                                            .done = true,
                                            .keep = true}}});
    const PixelRect band{250, row - 3, 520, 6};
    // A whole percentage, rounded down, so "over 95" means at least 96. The tolerance of 12 is
    // narrow so that blended pixels drop out unless the desktop itself is close to the marker's
    // colour.
    const auto opaque_share = [&] {
        return count_colour(grab_screen(xvfb_.display(), band), {0, 0, band.width, band.height}, marker, 12) *
               100 / (band.width * band.height);
    };
    // Block centres under the stroke show the highlighter's colour over the desktop's.
    const auto blended = [&] {
        const RgbImage screen = grab_screen(xvfb_.display());
        for (int x = kDesktop.x + 4 * 40 + 20; x < 760; x += 40) {
            const Rgb beneath = desktop_->pattern_at(x - kDesktop.x, row - kDesktop.y);
            Rgb want{};
            // Weights 90 and 165 add up to 255. Over a grey of 100, the marker {255, 220, 0} gives
            // {154, 142, 64}.
            for (int c = 0; c < 3; ++c)
                want[c] = static_cast<std::uint8_t>((marker[c] * 90 + beneath[c] * 165) / 255);
            // All 16 pixels around the centre must match; one miss ends this try, and wait_until
            // grabs a new screen.
            if (count_colour(screen, {x - 2, row - 2, 4, 4}, want, 12) != 16) return false;
        }
        return true;
    };
    EXPECT_TRUE(wait_until([&] { return opaque_share() > 95; }, 15s)) << "no compositor: " << opaque_share();
    grab_screen(xvfb_.display()).save_png(artifacts_ / "highlighter-no-compositor.png");

    ChildProcess compositor({.argv = {"xcompmgr"}, .env = {{"DISPLAY", xvfb_.display()}}});
    ASSERT_TRUE(compositor.started());
    EXPECT_TRUE(wait_until(blended, 15s)) << "with a compositor the highlighter did not blend";
    grab_screen(xvfb_.display()).save_png(artifacts_ / "highlighter-compositor.png");

    compositor.stop();
    // The stroke was sent only once, so the client has to change how it shows a drawing it already
    // holds.
    EXPECT_TRUE(wait_until([&] { return opaque_share() > 95; }, 15s))
        << "compositor gone: " << opaque_share();
}

}  // namespace
}  // namespace tarvo::test
