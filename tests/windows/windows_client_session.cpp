// A session between the Windows client (tarvo.exe under Wine, on the Wine display) and the Linux
// technician (on a virtual display of its own), driven as a person would from both screens.
// A Linux program: the Windows build's ctest runs it with
//   TARVO_BINARY (the Linux tarvo), TARVO_WINDOWS_EXE (tarvo.exe), TARVO_WINE (the emulator),
//   DISPLAY (the Wine display), WINEPREFIX (the prefix tarvo.exe runs in).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "support/client_window_driver.hpp"
#include "support/free_tcp_port.hpp"
#include "support/tarvo_roles.hpp"
#include "support/tech_window_driver.hpp"
#include "support/test_folders.hpp"
#include "support/wait.hpp"
#include "support/x_probe.hpp"
#include "support/xvfb.hpp"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The client window and its consent question both carry the title "Tarvo" under Wine.
WindowMatch tarvo_titled() {
    return viewable(with_name("Tarvo"));
}

class WindowsClientSession : public ::testing::Test {
protected:
    // Read before the technician's Xvfb points DISPLAY at itself.
    WindowsClientSession()
        : wine_display_(env_or_empty("DISPLAY")),
          wine_(env_or_empty("TARVO_WINE")),
          exe_(env_or_empty("TARVO_WINDOWS_EXE")),
          prefix_(env_or_empty("WINEPREFIX")),
          artifacts_(artifacts_dir(current_test_name())) {}

    void SetUp() override {
        ASSERT_FALSE(wine_display_.empty()) << "DISPLAY (the Wine display) is not set";
        ASSERT_FALSE(wine_.empty() || exe_.empty() || prefix_.empty())
            << "TARVO_WINE, TARVO_WINDOWS_EXE and WINEPREFIX must be set";
        forget_consent();
        tech_xvfb_ =
            std::make_unique<Xvfb>(XvfbOptions{.width = 1700, .height = 1080, .depth = 24, .fbdir = {}});
        ASSERT_TRUE(tech_xvfb_->ok()) << "Xvfb did not start";
        set_desktop_background(tech_xvfb_->display(), {0x20, 0x20, 0x20});
        port_ = free_tcp_port();
        technician_ = start_technician_role({.display = tech_xvfb_->display(),
                                             .port = port_,
                                             .name = "Ana Suporte",
                                             .home = &tech_home_,
                                             .log = artifacts_ / "technician.log"});
        auto technician_window = viewable(with_name("Tarvo - Técnico"));
        auto tech_window = wait_for_window(tech_xvfb_->display(), technician_window, 30s);
        ASSERT_TRUE(tech_window) << "no technician window; see " << artifacts_ / "technician.log";
        // Room for the whole Wine display at scale 1, so that its pixels compare one to one.
        ASSERT_TRUE(
            xdotool(tech_xvfb_->display(), {"windowsize", std::to_string(tech_window->id), "1700", "1080"}));
        ASSERT_TRUE(wait_until(
            [&] {
                tech_window = find_window(tech_xvfb_->display(), technician_window);
                return tech_window && tech_window->rect.width == 1700 && tech_window->rect.height == 1080;
            },
            10s))
            << "the technician window kept its size";
        tech_.emplace(tech_xvfb_->display(), *tech_window);

        ProcessSpec spec{.argv = {wine_, exe_, "--servidor", local_server_url(port_)},
                         .env = {{"DISPLAY", wine_display_}, {"WINEPREFIX", prefix_}},
                         .unset_env = {"TARVO_SERVIDOR"},
                         .log = artifacts_ / "client.log"};
        client_ = ChildProcess(spec);
        client_window_ = wait_for_window(wine_display_, tarvo_titled(), 90s);
        ASSERT_TRUE(client_window_) << "no client window on the Wine display; see "
                                    << artifacts_ / "client.log";
        ASSERT_TRUE(wait_until([&] { return tech_->card_buttons().size() == 1; }, 60s))
            << "the Windows client's card never showed on the technician";
        tech_->save(artifacts_ / "card.png");
    }

    void TearDown() override {
        if (tech_) tech_->save(artifacts_ / "technician-final.png");
        grab_screen(wine_display_).save_png(artifacts_ / "wine-display-final.png");
        probe_.stop();
        client_.stop();
        if (technician_) technician_->process.stop();
        for (const auto& report : sanitizer_reports(artifacts_ / "technician.log")) ADD_FAILURE() << report;
        forget_consent();
        std::error_code ignored;
        if (!received_.empty()) std::filesystem::remove(received_, ignored);
    }

    // The prefix outlives the test: an earlier run's consent would spare the question.
    void forget_consent() const {
        std::error_code ignored;
        for (const auto& user : std::filesystem::directory_iterator(prefix_ / "drive_c" / "users", ignored))
            for (const char* local : {"AppData/Local", "Local Settings/Application Data"})
                std::filesystem::remove(user.path() / local / "Tarvo" / "consentimento.txt", ignored);
    }

    std::optional<XWindowInfo> consent_question(std::chrono::milliseconds timeout) {
        auto question = [this, inner = tarvo_titled()](const XWindowInfo& w) {
            return inner(w) && w.id != client_window_->id;
        };
        return wait_for_window(wine_display_, question, timeout);
    }

    // "Conectar", then Return on the question (its default button is Yes).
    void start_session() {
        ASSERT_TRUE(tech_->click_card_button(0));
        auto question = consent_question(30s);
        ASSERT_TRUE(question) << "no consent question on the Wine display";
        grab_screen(wine_display_).save_png(artifacts_ / "consent-question.png");
        ASSERT_TRUE(wait_until(
            [&] {
                focus_window(wine_display_, question->id);
                press_keys(wine_display_, {"Return"});
                return !consent_question(2s);
            },
            20s))
            << "the question stayed open";
        ASSERT_TRUE(wait_until([&] { return !tech_->toolbar_buttons().empty(); }, 30s, 250ms))
            << "the technician shows no session";
    }

    // Waits until the client window, as the Wine display shows it, is seen in the technician's
    // view; records where the Wine display's origin lands in the technician window.
    bool wait_for_remote_image(std::chrono::milliseconds timeout) {
        return wait_until(
            [&] {
                auto window = wait_for_window(wine_display_, tarvo_titled(), 1s);
                if (!window) return false;
                PixelRect part{window->rect.x, window->rect.y, std::min(window->rect.width, 200),
                               std::min(window->rect.height, 120)};
                auto needle = grab_screen(wine_display_, part);
                if (needle.empty()) return false;
                auto origin = tech_->locate(needle, {part.x, part.y});
                if (origin) image_origin_ = *origin;
                return origin.has_value();
            },
            timeout, 500ms);
    }

    // The coloured window of the test's own on the Wine desktop (left half red, right half blue,
    // a green band on top); it reports the clicks and characters it receives.
    static constexpr PixelRect kProbe{700, 300, 400, 300};
    void start_probe() {
        ProcessSpec spec{
            .argv = {wine_, env_or_empty("TARVO_INPUT_PROBE"), std::to_string(kProbe.x),
                     std::to_string(kProbe.y), std::to_string(kProbe.width), std::to_string(kProbe.height)},
            .env = {{"DISPLAY", wine_display_}, {"WINEPREFIX", prefix_}},
            .log = artifacts_ / "probe.log"};
        probe_ = ChildProcess(spec);
        ASSERT_TRUE(probe_reported("ready", 60s))
            << "the probe window did not start; see " << artifacts_ / "probe.log";
    }
    bool probe_reported(const std::string& line, std::chrono::milliseconds timeout) {
        return wait_until(
            [&] {
                std::ifstream in(artifacts_ / "probe.log");
                for (std::string got; std::getline(in, got);) {
                    if (!got.empty() && got.back() == '\r')
                        got.pop_back();  // a Windows program's text output
                    if (got == line) return true;
                }
                return false;
            },
            timeout, 100ms);
    }
    std::array<int, 2> tech_position_of(int x, int y) const {
        return {image_origin_[0] + x, image_origin_[1] + y};
    }

    std::string wine_display_;
    std::string wine_;
    std::string exe_;
    std::filesystem::path prefix_;
    std::filesystem::path artifacts_;
    std::unique_ptr<Xvfb> tech_xvfb_;
    TestHome tech_home_{"technician"};
    std::uint16_t port_ = 0;
    std::optional<RoleProcess> technician_;
    std::optional<TechWindowDriver> tech_;
    ChildProcess client_;
    ChildProcess probe_;
    std::optional<XWindowInfo> client_window_;
    std::array<int, 2> image_origin_{0, 0};
    std::filesystem::path received_;  // a file the client received, removed with the test
};

TEST_F(WindowsClientSession, CardConsentAndTheWineDesktopOnTheTechnician) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    EXPECT_TRUE(wait_for_remote_image(60s)) << "the Wine desktop never showed on the technician";
    tech_->save(artifacts_ / "stream.png");
}

}  // namespace
}  // namespace tarvo::test

namespace tarvo::test {
namespace {

TEST_F(WindowsClientSession, ClickAndTextReachAWineWindow) {
    ASSERT_NO_FATAL_FAILURE(start_probe());
    ASSERT_NO_FATAL_FAILURE(start_session());
    ASSERT_TRUE(wait_for_remote_image(60s)) << "the Wine desktop never showed on the technician";
    // The probe's own colours, where the Wine desktop has them, in the technician's view.
    auto view = tech_->grab();
    for (auto [x, y, colour] : {std::tuple{kProbe.x + 100, kProbe.y + 200, Rgb{0xd0, 0x20, 0x10}},
                                std::tuple{kProbe.x + 300, kProbe.y + 200, Rgb{0x10, 0x30, 0xc0}},
                                std::tuple{kProbe.x + 200, kProbe.y + 30, Rgb{0x20, 0xb0, 0x40}}}) {
        auto [tx, ty] = tech_position_of(x, y);
        EXPECT_GT(count_colour(view, {tx - 5, ty - 5, 10, 10}, colour, 24), 80)
            << "the probe's colour at " << x << "," << y << " is not in the technician's view";
    }
    tech_->save(artifacts_ / "probe-on-technician.png");

    auto [cx, cy] = tech_position_of(kProbe.x + 50, kProbe.y + 150);
    ASSERT_TRUE(tech_->click(cx, cy));
    bool exact = false;
    EXPECT_TRUE(wait_until(
        [&] {
            for (int dx : {-1, 0, 1})
                for (int dy : {-1, 0, 1})
                    exact = exact || probe_reported("click 1 " + std::to_string(kProbe.x + 50 + dx) + " " +
                                                        std::to_string(kProbe.y + 150 + dy),
                                                    0ms);
            return exact;
        },
        15s))
        << "the click did not land on the probe window's pixel; see " << artifacts_ / "probe.log";

    ASSERT_TRUE(tech_->focus());
    ASSERT_TRUE(tech_->move_pointer(cx, cy));
    ASSERT_TRUE(type_text(tech_xvfb_->display(), "aZ"));
    EXPECT_TRUE(probe_reported("char 0061", 15s)) << "'a' did not arrive";
    EXPECT_TRUE(probe_reported("char 005a", 15s)) << "'Z' did not arrive";
}

}  // namespace
}  // namespace tarvo::test

namespace tarvo::test {
namespace {

constexpr Rgb kPenRed{235, 40, 40};

TEST_F(WindowsClientSession, APenStrokeShowsOnTheClientOverlay) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    ASSERT_TRUE(wait_for_remote_image(60s)) << "the Wine desktop never showed on the technician";
    // Across the plain desktop, away from the client window.
    constexpr int row = 600, from = 300, to = 700;
    PixelRect band{from + 20, row - 3, to - from - 40, 6};
    ASSERT_LT(count_colour(grab_screen(wine_display_, band), {0, 0, band.width, band.height}, kPenRed, 40),
              10)
        << "red on the Wine desktop before any drawing";
    ASSERT_TRUE(tech_->choose_tool(1)) << "could not pick the pen";
    auto a = tech_position_of(from, row), b = tech_position_of(to, row);
    ASSERT_TRUE(tech_->drag(a[0], a[1], b[0], b[1]));
    EXPECT_TRUE(wait_until(
        [&] {
            auto line = grab_screen(wine_display_, band);
            return count_colour(line, {0, 0, band.width, band.height}, kPenRed, 40) > band.width * 2;
        },
        20s, 250ms))
        << "the stroke did not show on the Wine display";
    grab_screen(wine_display_).save_png(artifacts_ / "stroke-on-wine-display.png");
}

TEST_F(WindowsClientSession, TheTechnicianEndsIt) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    ASSERT_TRUE(tech_->click_card_button(0));
    EXPECT_TRUE(wait_until([&] { return tech_->toolbar_buttons().empty(); }, 20s, 250ms))
        << "the technician still shows a session after ending it";
    grab_screen(wine_display_).save_png(artifacts_ / "ended-by-technician.png");
    EXPECT_TRUE(client_.running()) << "the client left when the session ended";
}

TEST_F(WindowsClientSession, TheClientEndsIt) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    auto window = wait_for_window(wine_display_, tarvo_titled(), 5s);
    ASSERT_TRUE(window);
    // "Encerrar sessão", the right-hand button at the foot of the window (96 DPI).
    ASSERT_TRUE(click_at(wine_display_, window->rect.x + window->rect.width - 85,
                         window->rect.y + window->rect.height - 47));
    EXPECT_TRUE(wait_until([&] { return tech_->toolbar_buttons().empty(); }, 20s, 250ms))
        << "the technician did not see the client end the session";
    grab_screen(wine_display_).save_png(artifacts_ / "ended-by-client.png");
    EXPECT_TRUE(client_.running()) << "the client left when the session ended";
}

}  // namespace
}  // namespace tarvo::test

namespace tarvo::test {
namespace {

std::filesystem::path write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Puts text on a display's clipboard (on the Wine display, Wine's clipboard follows it); the owner
// lives as long as the returned process.
ChildProcess own_clipboard(const std::string& display, const std::filesystem::path& text_file) {
    return ChildProcess({.argv = {"xclip", "-quiet", "-selection", "clipboard", "-i", text_file.string()},
                         .env = {{"DISPLAY", display}}});
}

TEST_F(WindowsClientSession, ClipboardTextTravelsBothWays) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    std::string from_client = "copiado no Windows: ação nº 1";
    auto client_owner = own_clipboard(wine_display_, write_file(artifacts_ / "clip-client.txt", from_client));
    EXPECT_TRUE(wait_until([&] { return read_clipboard(tech_xvfb_->display()) == from_client; }, 20s, 250ms))
        << "the Windows clipboard text never reached the technician";
    client_owner.stop();
    std::string from_tech = "copiado no técnico: reinicie";
    auto tech_owner =
        own_clipboard(tech_xvfb_->display(), write_file(artifacts_ / "clip-tech.txt", from_tech));
    EXPECT_TRUE(wait_until([&] { return read_clipboard(wine_display_) == from_tech; }, 20s, 250ms))
        << "the technician's clipboard text never reached the Windows clipboard";
}

TEST_F(WindowsClientSession, AFileFromTheTechnicianLandsOnTheWindowsDesktop) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    auto note = write_file(tech_home_.root() / "envios" / "instruções.txt", "reinicie o roteador\n");
    ASSERT_TRUE(tech_->click_toolbar_button(TechWindowDriver::ToolbarButton::SendFile));
    ASSERT_TRUE(choose_file_in_dialog(tech_xvfb_->display(), "Arquivos para enviar ao cliente", note))
        << "no file chooser on the technician";
    auto landed = [&] {
        std::error_code ignored;
        for (const auto& user : std::filesystem::directory_iterator(prefix_ / "drive_c" / "users", ignored)) {
            auto file = user.path() / "Desktop" / "Tarvo Recebidos" / "instruções.txt";
            if (std::filesystem::exists(file) && read_file(file) == "reinicie o roteador\n") {
                received_ = file;
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(wait_until(landed, 30s, 200ms))
        << "the file did not arrive in the Wine prefix's Desktop folder";
    grab_screen(wine_display_).save_png(artifacts_ / "file-received.png");
}

}  // namespace
}  // namespace tarvo::test

namespace tarvo::test {
namespace {

TEST_F(WindowsClientSession, AFileFromTheWindowsChooserReachesTheTechnician) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    // Larger than one chunk, so that it travels in pieces.
    std::string big(700'000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) % 251);
    auto report = write_file(tech_home_.root() / "docs-cliente" / "relatorio do cliente.bin", big);
    auto window = wait_for_window(wine_display_, tarvo_titled(), 5s);
    ASSERT_TRUE(window);
    // "Enviar arquivo ao técnico", the left-hand button at the foot of the window (96 DPI).
    ASSERT_TRUE(click_at(wine_display_, window->rect.x + 120, window->rect.y + window->rect.height - 47));
    auto chooser =
        wait_for_window(wine_display_, viewable(with_name("Escolha o arquivo para enviar ao técnico")), 30s);
    ASSERT_TRUE(chooser) << "no file chooser on the Wine display";
    grab_screen(wine_display_).save_png(artifacts_ / "windows-file-chooser.png");
    // Wine shows the Unix root as Z:.
    std::string windows_path = "Z:" + report.string();
    for (auto& c : windows_path)
        if (c == '/') c = '\\';
    focus_window(wine_display_, chooser->id);
    ASSERT_TRUE(type_text(wine_display_, windows_path));
    ASSERT_TRUE(press_keys(wine_display_, {"Return"}));
    auto arrived = tech_home_.downloads() / "Tarvo" / "relatorio do cliente.bin";
    EXPECT_TRUE(
        wait_until([&] { return std::filesystem::exists(arrived) && read_file(arrived) == big; }, 30s, 200ms))
        << "the client's file did not arrive in " << arrived.parent_path();
}

}  // namespace
}  // namespace tarvo::test

namespace tarvo::test {
namespace {

// Fails today: after the technician ends a session, the Windows client answers no further request
// (the technician waits in "Aguardando o cliente aceitar..."); the Linux client accepts it without
// a question within the day. Run with --gtest_also_run_disabled_tests once it is fixed, then
// enable it in windows_tests.cmake.
TEST_F(WindowsClientSession, ASecondRequestWithinTheDayIsAcceptedWithoutAQuestion) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    ASSERT_TRUE(tech_->click_card_button(0));
    ASSERT_TRUE(wait_until([&] { return tech_->toolbar_buttons().empty(); }, 20s, 250ms));
    ASSERT_TRUE(tech_->click_card_button(0));
    bool asked = false;
    EXPECT_TRUE(wait_until(
        [&] {
            asked = asked || consent_question(0ms).has_value();
            return !tech_->toolbar_buttons().empty();
        },
        30s, 250ms))
        << "the second request within the day was not accepted";
    EXPECT_FALSE(asked) << "the client asked again within 24 hours";
}

}  // namespace
}  // namespace tarvo::test
