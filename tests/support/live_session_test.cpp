#include "support/live_session_test.hpp"

#include "support/client_window_driver.hpp"
#include "support/wait.hpp"
#include "support/x_probe.hpp"

namespace tarvo::test {

using namespace std::chrono_literals;

void LiveSessionTest::SetUp() {
    ASSERT_TRUE(live_.displays_ok()) << "Xvfb did not start";
    desktop_ = std::make_unique<XTestWindow>(live_.client_display(), kDesktopWindow);
    ASSERT_TRUE(desktop_->ok());
    live_.start_technician();
    auto tech_window = live_.technician_window();
    ASSERT_TRUE(tech_window) << "no technician window; see " << live_.artifacts() / "technician.log";
    tech_.emplace(live_.tech_display(), *tech_window);
    live_.start_client();
    client_window_ = live_.client_window();
    ASSERT_TRUE(client_window_) << "no client window; see " << live_.artifacts() / "client.log";
    // Without a window manager both would sit at the origin; keep the client window clear of the
    // desktop window.
    move_window(live_.client_display(), client_window_->id, 20, 20);
    client_window_ = live_.client_window();
    ASSERT_TRUE(wait_until([&] { return tech_->card_buttons().size() == 1; }, 30s))
        << "the client's card never showed on the technician";
}

void LiveSessionTest::TearDown() {
    if (tech_) tech_->save(live_.artifacts() / "technician-final.png");
    live_.screenshot(live_.client_display(), "client-display-final");
    for (const auto& report : live_.sanitizer_reports()) ADD_FAILURE() << report;
}

void LiveSessionTest::request_session(std::size_t card) {
    ASSERT_TRUE(tech_->click_card_button(card));
}

void LiveSessionTest::answer_consent(bool yes) {
    auto dialog = live_.consent_dialog();
    ASSERT_TRUE(dialog) << "no consent question on the client";
    live_.screenshot(live_.client_display(), "consent-question");
    ASSERT_TRUE(answer_question(live_.client_display(), *dialog, yes));
    ASSERT_TRUE(wait_until([&] { return !live_.consent_dialog(0ms); }, 10s)) << "the question stayed open";
}

bool LiveSessionTest::wait_for_remote_image(std::chrono::milliseconds timeout) {
    // A part of the desktop window well inside it, away from the overlay's frame.
    PixelRect part{80, 80, 240, 160};
    auto needle = desktop_->pattern().crop(part);
    std::array<int, 2> at{kDesktopWindow.x + part.x, kDesktopWindow.y + part.y};
    const auto origin = tech_->wait_for_part(needle, at, timeout);
    if (origin) image_origin_ = *origin;
    return origin.has_value();
}

bool LiveSessionTest::wait_for_overlay(bool shown, std::chrono::milliseconds timeout) {
    return wait_until([&] { return live_.overlay_window(0ms).has_value() == shown; }, timeout);
}

bool LiveSessionTest::wait_for_toolbar(bool shown, std::chrono::milliseconds timeout) {
    return wait_until([&] { return !tech_->toolbar_buttons().empty() == shown; }, timeout, 250ms);
}

void LiveSessionTest::start_session() {
    ASSERT_NO_FATAL_FAILURE(request_session());
    ASSERT_NO_FATAL_FAILURE(answer_consent(true));
    ASSERT_TRUE(wait_for_toolbar(true)) << "the technician shows no session";
    ASSERT_TRUE(wait_for_remote_image()) << "the client's screen never showed on the technician";
}

void LiveSessionTest::send_file_from_client(const std::filesystem::path& file) {
    ASSERT_TRUE(click_client_send_file(live_.client_display(), *client_window_));
    ASSERT_TRUE(
        choose_file_in_dialog(live_.client_display(), "Escolha o arquivo para enviar ao técnico", file))
        << "no file chooser on the client";
}

void LiveSessionTest::send_file_from_technician(const std::filesystem::path& file) {
    auto chooser = tech_->open_file_chooser();
    ASSERT_TRUE(chooser) << "no file chooser on the technician";
    ASSERT_TRUE(choose_file_in_dialog(live_.tech_display(), chooser->name, file))
        << "the technician's chooser took no file";
}

void LiveSessionTest::draw_stroke(std::array<int, 2> from, std::array<int, 2> to) {
    ASSERT_TRUE(tech_->choose_tool(1)) << "could not pick the pen";
    auto a = tech_position_of(from[0], from[1]), b = tech_position_of(to[0], to[1]);
    ASSERT_TRUE(tech_->drag(a[0], a[1], b[0], b[1]));
}

}  // namespace tarvo::test
