// One whole session played the way the demo shows it: request, consent, the stream, a drawing,
// a file each way and the end, with a screenshot of each step. scripts/demo runs this on the
// well-known port when there is no display.

#include <fstream>

#include "support/child_process.hpp"
#include "support/client_window_driver.hpp"
#include "support/live_session_test.hpp"
#include "support/wait.hpp"
#include "support/x_probe.hpp"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

// Takes one session from the waiting card to its end and saves numbered screenshots of both sides.
// Each stage builds on the state left by the one before: consent comes before the waits for
// toolbar, image and overlay, and the drawing and the files need the session those waits confirm.
// ASSERT guards steps the rest depends on, while EXPECT lets the run go on to the remaining
// screenshots.
constexpr Rgb kPenRed{235, 40, 40};

class DemoSession : public LiveSessionTest {};

// The terminal prints new lines every second, so the client's screen keeps changing even while the
// test itself does nothing.
TEST_F(DemoSession, WholeSession) {
    // Something alive on the client's desktop besides the pattern.
    ChildProcess terminal({.argv = {"xterm", "-geometry", "60x16+20+300", "-e", "sh", "-c",
                                    "while :; do date; ls -l /usr/bin | head -5; sleep 1; done"},
                           .env = {{"DISPLAY", live_.client_display()}}});
    tech_->save(live_.artifacts() / "01-technician-card.png");
    live_.screenshot(live_.client_display(), "01-client-waiting");

    ASSERT_NO_FATAL_FAILURE(request_session());
    ASSERT_NO_FATAL_FAILURE(answer_consent(true));  // saves consent-question.png
    ASSERT_TRUE(wait_for_toolbar(true));
    ASSERT_TRUE(wait_for_remote_image());
    ASSERT_TRUE(wait_for_overlay(true));
    tech_->save(live_.artifacts() / "02-technician-session.png");
    // If no client window is found, this picture is skipped and the test goes on.
    if (auto window = live_.client_window())
        live_.screenshot(live_.client_display(), "02-client-window", window->rect);

    int row = kDesktopWindow.y + 220;
    auto red = [&] { return count_colour(grab_screen(live_.client_display()), kDesktopWindow, kPenRed, 40); };
    // The pattern may hold pixels close to the pen's red, so only growth counts: with 300 before
    // the stroke, at least 501 are needed after it.
    const int red_before = red();
    ASSERT_NO_FATAL_FAILURE(draw_stroke({kDesktopWindow.x + 60, row}, {kDesktopWindow.x + 480, row - 120}));
    EXPECT_TRUE(wait_until([&] { return red() > red_before + 200; }, 10s))
        << "the stroke never showed on the client's overlay";
    tech_->save(live_.artifacts() / "03-technician-drawing.png");
    live_.screenshot(live_.client_display(), "03-client-overlay");

    auto to_tech = live_.client_home().root() / "leia-me do cliente.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // file is sent.
    std::ofstream(to_tech) << "enviado pelo cliente\n";
    ASSERT_NO_FATAL_FAILURE(send_file_from_client(to_tech));
    // Arrival means that a file of the same name, spaces included, exists in the technician's
    // folder; its contents are not compared.
    EXPECT_TRUE(
        wait_until([&] { return std::filesystem::exists(technician_received() / to_tech.filename()); }, 30s));
    auto to_client = live_.tech_home().root() / "instruções.txt";
    std::ofstream(to_client) << "enviado pelo técnico\n";
    ASSERT_TRUE(tech_->choose_tool(0));
    ASSERT_NO_FATAL_FAILURE(send_file_from_technician(to_client));
    EXPECT_TRUE(
        wait_until([&] { return std::filesystem::exists(client_received() / to_client.filename()); }, 30s));
    tech_->save(live_.artifacts() / "04-technician-files.png");

    // The callback reports whether the technician's toolbar is gone, within a wait that the helper
    // chooses.
    EXPECT_TRUE(end_session_from_client(live_.client_display(), *client_window_,
                                        [&](auto wait) { return wait_for_toolbar(false, wait); }));
    // The overlay is on the client's side and is waited for separately, so that the last
    // screenshots are not taken while it is still up.
    EXPECT_TRUE(wait_for_overlay(false));
    tech_->save(live_.artifacts() / "05-technician-ended.png");
    live_.screenshot(live_.client_display(), "05-client-ended");
}

}  // namespace
}  // namespace tarvo::test
