// A session between the real Linux client (on a virtual display of its own) and the real Windows
// technician (tarvo.exe under Wine, on Wine's display): the card, the consent question, and the
// client's screen in the technician's view. Run from the Windows build's tests, which give it the
// executable ($TARVO_WINDOWS_EXE), the emulator ($TARVO_WINE) and Wine's display ($DISPLAY).

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "support/child_process.hpp"
#include "support/client_window_driver.hpp"
#include "support/tarvo_roles.hpp"
#include "support/tech_window_driver.hpp"
#include "support/test_folders.hpp"
#include "support/wait.hpp"
#include "support/x_probe.hpp"
#include "support/x_test_window.hpp"
#include "support/xvfb.hpp"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class LinuxClientWindowsTech : public ::testing::Test {
protected:
    void SetUp() override {
        // Wine's display first: the client's Xvfb points DISPLAY at itself.
        wine_display_ = environment("DISPLAY");
        const std::string exe = environment("TARVO_WINDOWS_EXE");
        if (exe.empty() || wine_display_.empty()) GTEST_SKIP() << "needs TARVO_WINDOWS_EXE and Wine's DISPLAY";
        const std::string wine = environment("TARVO_WINE").empty() ? "wine" : environment("TARVO_WINE");
        artifacts_ = artifacts_dir(current_test_name());
        client_xvfb_ = std::make_unique<Xvfb>(XvfbOptions{.width = kClientWidth, .height = kClientHeight, .depth = 24, .fbdir = {}});
        ASSERT_TRUE(client_xvfb_->ok()) << "Xvfb did not start";
        set_desktop_background(client_display(), kDesktop);
        desktop_ = std::make_unique<XTestWindow>(client_display(), kDesktopWindow);
        ASSERT_TRUE(desktop_->ok());

        port_ = free_tcp_port();
        technician_ = ChildProcess({.argv = {wine, exe, "--tecnico", "--nome", "Ana Suporte", "--porta",
                                             std::to_string(port_)},
                                    .env = {{"DISPLAY", wine_display_}},
                                    .unset_env = {},
                                    .log = artifacts_ / "technician.log",
                                    .working_dir = {}});
        // Wine's first window of a run can take a while: the prefix's services start with it.
        auto window = wait_for_window(wine_display_, viewable(with_name("Tarvo - Técnico")), 90s);
        ASSERT_TRUE(window) << "no technician window on " << wine_display_ << "; see " << artifacts_ / "technician.log";
        // Whole on Wine's display: its first size may be larger than the screen.
        ASSERT_EQ(run_command({.argv = {"xdotool", "windowsize", std::to_string(window->id), "1200", "760"},
                               .env = {{"DISPLAY", wine_display_}}, .unset_env = {}, .log = {}, .working_dir = {}},
                              10s),
                  0);
        move_window(wine_display_, window->id, 0, 0);
        ASSERT_TRUE(wait_until([&] {
            window = wait_for_window(wine_display_, viewable(with_name("Tarvo - Técnico")), 1s);
            return window && window->rect.x == 0 && window->rect.y == 0 && window->rect.width == 1200;
        }, 10s)) << "the technician window did not take its place";
        tech_.emplace(wine_display_, *window);

        client_ = start_client_role({.display = client_display(),
                                     .server_url = local_server_url(port_),
                                     .computer_name = "PC-LINUX",
                                     .user_name = "maria",
                                     .home = &client_home_,
                                     .log = artifacts_ / "client.log"});
        client_window_ = wait_for_window(client_display(), viewable(with_class("TarvoCliente")), 30s);
        ASSERT_TRUE(client_window_) << "no client window; see " << artifacts_ / "client.log";
        move_window(client_display(), client_window_->id, 20, 20);
        ASSERT_TRUE(wait_until([&] { return tech_->card_buttons().size() == 1; }, 40s))
            << "the client's card never showed on the Windows technician";
        tech_->save(artifacts_ / "technician-card.png");
    }

    void TearDown() override {
        if (tech_) tech_->save(artifacts_ / "technician-final.png");
        if (client_xvfb_ && client_xvfb_->ok()) grab_screen(client_display()).save_png(artifacts_ / "client-final.png");
        if (client_) client_->process.stop();
        technician_.stop(5000ms);
    }

    const std::string& client_display() const { return client_xvfb_->display(); }

    std::optional<XWindowInfo> consent_dialog(std::chrono::milliseconds timeout) {
        return wait_for_window(
            client_display(),
            [](const XWindowInfo& w) {
                return w.viewable && w.name == "Tarvo" && w.window_type == "_NET_WM_WINDOW_TYPE_DIALOG";
            },
            timeout);
    }

    // "Conectar", Yes on the client, then the client's desktop window in the technician's view.
    void start_session() {
        ASSERT_TRUE(tech_->click_card_button(0));
        auto dialog = consent_dialog(30s);
        ASSERT_TRUE(dialog) << "no consent question on the client";
        ASSERT_TRUE(answer_question(client_display(), *dialog, true));
        ASSERT_TRUE(wait_until([&] { return !tech_->toolbar_buttons().empty(); }, 30s, 250ms))
            << "the Windows technician shows no session";
        PixelRect part{80, 80, 240, 160};
        auto needle = desktop_->pattern().crop(part);
        std::array<int, 2> at{kDesktopWindow.x + part.x, kDesktopWindow.y + part.y};
        ASSERT_TRUE(wait_until([&] {
            auto origin = tech_->locate(needle, at);
            if (origin) image_origin_ = *origin;
            return origin.has_value();
        }, 40s, 500ms)) << "the client's screen never showed on the Windows technician";
        tech_->save(artifacts_ / "technician-session.png");
    }

    std::array<int, 2> tech_position_of(int client_x, int client_y) const {
        return {image_origin_[0] + client_x, image_origin_[1] + client_y};
    }

    static constexpr Rgb kDesktop{0x5a, 0x6e, 0x82};
    // The client's screen fits Wine's display at scale 1 beside the panel and under the toolbar.
    static constexpr int kClientWidth = 800;
    static constexpr int kClientHeight = 600;
    static constexpr PixelRect kDesktopWindow{420, 40, 360, 440};
    std::string wine_display_;
    std::filesystem::path artifacts_;
    std::unique_ptr<Xvfb> client_xvfb_;
    std::unique_ptr<XTestWindow> desktop_;
    TestHome client_home_{"client"};
    std::uint16_t port_ = 0;
    ChildProcess technician_;
    std::optional<RoleProcess> client_;
    std::optional<TechWindowDriver> tech_;
    std::optional<XWindowInfo> client_window_;
    std::array<int, 2> image_origin_{0, 0};
};

TEST_F(LinuxClientWindowsTech, TheClientsScreenShowsOnTheWindowsTechnician) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    // The view under the toolbar shows the client's whole desktop as its own display has it.
    const RgbImage client = grab_screen(client_display());
    const RgbImage shot = tech_->grab();
    const auto origin = tech_position_of(0, 0);
    ASSERT_GE(origin[1], 30) << "the view is not under the toolbar";
    ASSERT_LE(origin[0] + client.width, shot.width);
    ASSERT_LE(origin[1] + client.height, shot.height);
    const RgbImage view = shot.crop({origin[0], origin[1], client.width, client.height});
    view.save_png(artifacts_ / "technician-view.png");
    EXPECT_LT(mean_abs_difference(view, client), 6.0);
}

}  // namespace
}  // namespace tarvo::test
