// The GTK question and file chooser, answered with the keyboard through xdotool: on a thread
// with no GTK loop (the technician's case) and from another thread while GTK's thread runs its
// loop (the client's consent thread).

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "platform/client_window_host.hpp"
#include "platform/dialogs.hpp"
#include "platform/linux/gtk_thread.hpp"
#include "support/client_window_driver.hpp"
#include "support/gui_library_leaks.hpp"
#include "support/wait.hpp"
#include "support/x_probe.hpp"
#include "support/xvfb_suite.hpp"

namespace tarvo::platform {
namespace {

using namespace std::chrono_literals;

class DialogsXvfbTest : public test::XvfbSuite {
protected:
    static void SetUpTestSuite() {
        setenv("GSETTINGS_BACKEND", "memory", 1);  // the file chooser saves its settings
        setenv("NO_AT_BRIDGE", "1", 1);            // no accessibility bus on a bare test display
        XvfbSuite::SetUpTestSuite();
    }

    // Answers the dialog titled `title` with `act` (keyboard input through xdotool) and makes sure
    // the asking call comes back: a dialog still open later is dismissed, which its check sees.
    class Answerer {
    public:
        Answerer(std::string title, std::function<void()> act, std::string screenshot = {})
            : thread_(
                  [this, title = std::move(title), act = std::move(act), screenshot = std::move(screenshot)] {
                      if (const auto dialog =
                              test::wait_for_window(display(), test::viewable(test::with_name(title)), 30s)) {
                          test::focus_dialog(display(), *dialog);
                          if (!screenshot.empty())
                              test::grab_screen(display()).save_png(::testing::TempDir() + screenshot);
                          act();
                      }
                      if (test::wait_until([this] { return returned_.load(); }, 10s)) return;
                      test::wait_until(
                          [this] {
                              dismiss_open_dialogs();
                              return returned_.load();
                          },
                          60s, 500ms);
                  }) {}
        // Call once the asking call has returned.
        void finish() {
            returned_ = true;
            thread_.join();
        }

    private:
        static void dismiss_open_dialogs() {
            gtk::post_to_gtk_thread([] {
                GList* windows = gtk_window_list_toplevels();
                for (GList* w = windows; w != nullptr; w = w->next) {
                    if (GTK_IS_DIALOG(w->data))
                        gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_DELETE_EVENT);
                }
                g_list_free(windows);
            });
        }

        std::atomic<bool> returned_{false};
        std::thread thread_;
    };

    static std::function<void()> keys(std::vector<std::string> names) {
        return [names = std::move(names)] { test::press_keys(display(), names); };
    }
};

// Runs first: with no GTK thread yet, the calling thread takes GTK and shows the dialog itself.
TEST_F(DialogsXvfbTest, QuestionOnTheCallingThread) {
    struct Case {
        std::vector<std::string> keys;
        bool expected;
    };
    const Case cases[] = {{{"Return"}, true}, {{"Escape"}, false}, {{"Tab", "Return"}, false}};
    for (const Case& c : cases) {
        Answerer answering("Tarvo", keys(c.keys), c.expected ? "question.png" : "");
        EXPECT_EQ(ask_yes_no("Tarvo", "Fulano quer acessar este computador.\n\nPermitir o acesso?"),
                  c.expected)
            << c.keys.front();
        answering.finish();
        EXPECT_TRUE(test::wait_until(
            [] { return !test::find_window(display(), test::viewable(test::with_name("Tarvo"))); }, 5s));
    }
}

TEST_F(DialogsXvfbTest, FileChooserReturnsTheTypedFileOrNothing) {
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "escolhido.txt";
    std::ofstream(file) << "x";
    {
        Answerer answering("Escolha um arquivo",
                           [&] { test::choose_file_in_dialog(display(), "Escolha um arquivo", file); });
        const auto files = choose_files("Escolha um arquivo", false);
        answering.finish();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0], file);
    }
    Answerer cancelling("Escolha um arquivo", keys({"Escape"}));
    EXPECT_TRUE(choose_files("Escolha um arquivo", true).empty());
    cancelling.finish();
}

// With no GTK loop after a dialog, what takes it off the screen must reach the X server even when
// another thread holds GLib's main context just then.
TEST_F(DialogsXvfbTest, AClosedWindowLeavesTheScreenWhileAnotherThreadHoldsTheMainContext) {
    ASSERT_TRUE(gtk::init_on_this_thread());
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Sonda");
    gtk_widget_show(window);
    const auto shown = [] { return test::find_window(display(), test::viewable(test::with_name("Sonda"))); };
    ASSERT_TRUE(test::wait_until(
        [&] {
            gtk::flush_pending_events();
            return shown().has_value();
        },
        10s));

    std::promise<void> held, stop;
    std::thread holder([&] {
        const bool acquired = g_main_context_acquire(nullptr);
        held.set_value();
        stop.get_future().wait();
        if (acquired) g_main_context_release(nullptr);
    });
    held.get_future().wait();
    gtk_widget_destroy(window);
    gtk::flush_pending_events();
    EXPECT_TRUE(test::wait_until([&] { return !shown(); }, 5s));
    stop.set_value();
    holder.join();
}

// GTK takes UTF-8 only: a malformed title is repaired (U+FFFD for the bad byte), not blanked.
TEST_F(DialogsXvfbTest, MalformedTextsAreShownRepaired) {
    Answerer answering("Tarvo \xEF\xBF\xBD", keys({"Return"}));
    EXPECT_TRUE(ask_yes_no("Tarvo \xFF", "Permitir o acesso?\xC3"));
    answering.finish();
}

// GTK's thread runs a window's loop; another thread asks and waits for the answer. The question
// comes before the window: when GTK is not yet started (this test on its own), the asking thread
// must leave GTK to the main thread, or the window could not be made.
TEST_F(DialogsXvfbTest, QuestionFromAnotherThreadIsShownByGtksThread) {
    std::promise<bool> result;
    std::thread asking([&] {
        Answerer answering("Pergunta", keys({"Return"}));
        result.set_value(ask_yes_no("Pergunta", "Sim?"));
        answering.finish();
        gtk::post_to_gtk_thread([] { gtk_main_quit(); });
    });
    // No observable tells that the question is waiting for GTK: the pause only makes it likely
    // to come first, as this case is about.
    std::this_thread::sleep_for(300ms);
    auto host = create_client_window_host({"Janela", "TarvoTeste", 200, 100, 0xFFFFFF});
    if (!host) {
        asking.detach();  // it holds GTK: nothing can stop it cleanly
        FAIL() << "the asking thread took GTK";
    }
    host->run();
    asking.join();
    auto answer = result.get_future();
    ASSERT_EQ(answer.wait_for(0s), std::future_status::ready);
    EXPECT_TRUE(answer.get());
}

}  // namespace
}  // namespace tarvo::platform
