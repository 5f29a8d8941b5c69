// The client window on a real X server: its size at two DPI settings, what it shows, the two
// buttons following the session, a wake-up from another thread, and closing it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "client/window/client_window.hpp"
#include "client/window/client_window_wake.hpp"
#include "platform/linux/gtk_thread.hpp"
#include "support/gui_library_leaks.hpp"
#include "support/wait.hpp"
#include "support/x_probe.hpp"
#include "support/xvfb_suite.hpp"

#include <X11/Xlib.h>  // after gtest: it defines None

namespace tarvo::client {
namespace {

using namespace std::chrono_literals;
using test::PixelRect;

struct RecordedActions {
    std::atomic<int> end_calls{0};
    std::atomic<int> dialogs{0};
    std::mutex mutex;
    std::vector<std::filesystem::path> sent;

    ClientWindowActions actions() {
        return {[this](const ClientSharedPtr&) { ++end_calls; },
                [this]() -> std::optional<std::filesystem::path> {
                    ++dialogs;
                    return std::filesystem::path("/tmp/relatorio.pdf");
                },
                [this](const ClientSharedPtr&, std::filesystem::path file) {
                    std::lock_guard lock(mutex);
                    sent.push_back(std::move(file));
                },
                {}};
    }
    std::size_t sent_count() {
        std::lock_guard lock(mutex);
        return sent.size();
    }
};

class ClientWindowXvfbTest : public test::XvfbSuite {
protected:
    static void SetUpTestSuite() {
        setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus on a bare test display
        XvfbSuite::SetUpTestSuite();
    }
    void SetUp() override {
        XvfbSuite::SetUp();
        shared_->attendance_id = "123 456 789";
    }

    // GTK stays on the thread that first used it, so the window always runs on the test's own
    // thread and `drive` runs beside it; the window is closed once `drive` has finished.
    // The window has painted its ID (orange) somewhere inside it.
    static bool shows_id(const test::XWindowInfo& window) {
        return test::wait_until(
            [&] {
                return test::count_colour(test::grab_screen(display(), window.rect),
                                          {0, 0, window.rect.width, window.rect.height}, {255, 120, 0},
                                          30) > 100;
            },
            10s);
    }
    // After clicks that must do nothing: a while without an action, cut short by one. (A click on a
    // disabled button shows nothing that would tell when the window has taken it.)
    bool nothing_happens() {
        const int ends = recorded_.end_calls, dialogs = recorded_.dialogs;
        return !test::wait_until([&] { return recorded_.end_calls != ends || recorded_.dialogs != dialogs; },
                                 300ms, 10ms);
    }

    void run_window(const std::function<void(const test::XWindowInfo&)>& drive) {
        std::atomic<bool> closed{false};
        std::thread driver([&] {
            const auto window =
                test::wait_for_window(display(), test::viewable(test::with_class("TarvoCliente")), 30s);
            EXPECT_TRUE(window.has_value());
            if (window) {
                drive(*window);
                test::request_close(display(), window->id);
                EXPECT_TRUE(test::wait_until([&] { return closed.load(); }, 10s));
            }
            // Whatever went wrong, the window's loop must end for the test to end.
            test::wait_until(
                [&] {
                    platform::gtk::post_to_gtk_thread([] { gtk_main_quit(); });
                    return closed.load();
                },
                60s, 500ms);
        });
        run_client_window(shared_, recorded_.actions());
        closed = true;
        driver.join();
    }

    void set_session(bool active, const std::string& status) {
        {
            std::lock_guard lock(shared_->status_mutex);
            shared_->status = status;
        }
        shared_->session_active = active;
        wake_client_window();
    }

    ClientSharedPtr shared_ = std::make_shared<ClientShared>();
    RecordedActions recorded_;
};

TEST_F(ClientWindowXvfbTest, ShowsTheIdAndFollowsTheSession) {
    run_window([&](const test::XWindowInfo& window) {
        EXPECT_EQ(window.name, "Tarvo");
        EXPECT_EQ(window.rect.width, 380);
        EXPECT_EQ(window.rect.height, 250);
        ASSERT_TRUE(shows_id(window)) << "the window never painted";
        const PixelRect status{window.rect.x + 20, window.rect.y + 126, 340, 40};
        const int end_x = window.rect.x + 230 + 65;
        const int send_x = window.rect.x + 20 + 100;
        const int buttons_y = window.rect.y + 186 + 18;
        const test::RgbImage before = test::grab_screen(display());
        before.crop({window.rect.x, window.rect.y, 380, 250})
            .save_png(::testing::TempDir() + "client_window.png");
        // The ID in orange, the rest dark grey on white.
        EXPECT_GT(
            test::count_colour(before, {window.rect.x + 20, window.rect.y + 42, 340, 48}, {255, 120, 0}, 30),
            100);
        EXPECT_GT(
            test::count_colour(before, {window.rect.x + 20, window.rect.y + 18, 340, 22}, {48, 48, 48}, 30),
            20);
        EXPECT_GT(test::count_colour(before, {window.rect.x, window.rect.y, 380, 16}, {255, 255, 255}, 0),
                  5000);

        // Without a session both buttons are disabled.
        test::click_at(display(), end_x, buttons_y);
        test::click_at(display(), send_x, buttons_y);
        EXPECT_TRUE(nothing_happens());
        EXPECT_EQ(recorded_.end_calls, 0);
        EXPECT_EQ(recorded_.dialogs, 0);

        // A status change from another thread shows up and enables both buttons.
        set_session(true, "Sessão ativa com o técnico.");
        EXPECT_TRUE(test::wait_until(
            [&] {
                return test::mean_abs_difference(before.crop(status), test::grab_screen(display(), status)) >
                       1.0;
            },
            5s));
        test::grab_screen(display(), PixelRect{window.rect.x, window.rect.y, 380, 250})
            .save_png(::testing::TempDir() + "client_window_session.png");
        test::click_at(display(), end_x, buttons_y);
        EXPECT_TRUE(test::wait_until([&] { return recorded_.end_calls == 1; }, 5s));
        test::click_at(display(), send_x, buttons_y);
        EXPECT_TRUE(test::wait_until([&] { return recorded_.sent_count() == 1; }, 5s));
        EXPECT_EQ(recorded_.dialogs, 1);

        // The session ended but the window has not been told yet: a click opens no dialog.
        shared_->session_active = false;
        test::click_at(display(), send_x + 10, buttons_y);
        EXPECT_TRUE(nothing_happens());
        EXPECT_EQ(recorded_.dialogs, 1);
    });
    EXPECT_EQ(recorded_.sent.front(), std::filesystem::path("/tmp/relatorio.pdf"));
}

// A status longer than the label's two lines is shown whole: the label grows, the buttons and the
// window's bottom move down by as much (and still work there), and a short status gives the room
// back.
TEST_F(ClientWindowXvfbTest, ALongStatusShowsWholeAndTheWindowGrowsForIt) {
    run_window([&](const test::XWindowInfo& window) {
        const auto height = [&] {
            const auto now = test::find_window(display(), test::viewable(test::with_class("TarvoCliente")));
            return now ? now->rect.height : 0;
        };
        set_session(true,
                    "Sessão encerrada pelo técnico. Arquivo não recebido: enorme3g.bin (transferência "
                    "interrompida: o disco ficou cheio antes do fim do arquivo, que tinha 3 GB). Arquivo não "
                    "recebido: relatorio-trimestral-final-revisado.pdf (transferência interrompida)");
        ASSERT_TRUE(test::wait_until([&] { return height() > 250 + 40; }, 10s)) << "height " << height();
        const int grown = height() - 250;
        // Text on the lines below the label's first two, above the buttons' new place, once the new
        // layout is painted.
        const auto text_below = [&](const test::RgbImage& screen) {
            return test::count_colour(screen, {window.rect.x + 20, window.rect.y + 166, 340, grown},
                                      {48, 48, 48}, 60);
        };
        test::RgbImage screen;
        test::wait_until(
            [&] {
                screen = test::grab_screen(display());
                return text_below(screen) > 50;
            },
            10s);
        screen.crop({window.rect.x, window.rect.y, 380, 250 + grown})
            .save_png(::testing::TempDir() + "client_window_long_status.png");
        EXPECT_GT(text_below(screen), 50);
        // Nothing of the text where the buttons were: they moved down with the label's growth.
        const int end_x = window.rect.x + 230 + 65;
        test::click_at(display(), end_x, window.rect.y + 186 + grown + 18);
        EXPECT_TRUE(test::wait_until([&] { return recorded_.end_calls == 1; }, 5s));

        set_session(true, "Sessão ativa.");
        EXPECT_TRUE(test::wait_until([&] { return height() == 250; }, 10s)) << "height " << height();
    });
}

// Runs last: it changes the display's DPI setting.
TEST_F(ClientWindowXvfbTest, ScalesWithTheDisplayDpi) {
    ASSERT_EQ(xvfb().run("echo 'Xft.dpi: 144' | xrdb -nocpp -merge"), 0);
    run_window([&](const test::XWindowInfo& window) {
        EXPECT_EQ(window.rect.width, 570);
        EXPECT_EQ(window.rect.height, 375);
        EXPECT_TRUE(shows_id(window)) << "the window never painted";
        test::grab_screen(display(), PixelRect{window.rect.x, window.rect.y, 570, 375})
            .save_png(::testing::TempDir() + "client_window_144dpi.png");
    });
}

}  // namespace
}  // namespace tarvo::client
