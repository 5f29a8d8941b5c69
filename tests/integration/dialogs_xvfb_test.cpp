// The GTK question and file chooser, answered with the keyboard through xdotool: on a thread
// with no GTK loop (the technician's case) and from another thread while GTK's thread runs its
// loop (the client's consent thread).

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "platform/client_window_host.hpp"
#include "platform/dialogs.hpp"
#include "platform/linux/gtk_thread.hpp"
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
        XvfbSuite::SetUpTestSuite();
    }

    // Waits for the dialog titled `title`, gives it the keyboard and presses `keys`.
    static std::thread answer(const std::string& title, std::vector<std::string> keys,
                              std::string screenshot = {}) {
        return std::thread([title, keys = std::move(keys), screenshot] {
            const auto dialog = test::wait_for_window(display(), test::viewable(test::with_name(title)), 10s);
            if (!dialog) return;
            if (!screenshot.empty()) {
                std::this_thread::sleep_for(300ms);  // let it paint
                test::grab_screen(display()).save_png(::testing::TempDir() + screenshot);
            }
            test::focus_window(display(), dialog->id);
            std::this_thread::sleep_for(200ms);
            test::press_keys(display(), keys);
        });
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
        std::thread answering = answer("Tarvo", c.keys, c.expected ? "question.png" : "");
        EXPECT_EQ(ask_yes_no("Tarvo", "Fulano quer acessar este computador.\n\nPermitir o acesso?"),
                  c.expected)
            << c.keys.front();
        answering.join();
        EXPECT_TRUE(test::wait_until(
            [] { return !test::find_window(display(), test::viewable(test::with_name("Tarvo"))); }, 5s));
    }
}

TEST_F(DialogsXvfbTest, FileChooserReturnsTheTypedFileOrNothing) {
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "escolhido.txt";
    std::ofstream(file) << "x";
    {
        std::thread answering = answer("Escolha um arquivo", {"ctrl+l"});
        std::thread typing([&] {
            answering.join();
            std::this_thread::sleep_for(300ms);
            test::type_text(display(), file.string());
            std::this_thread::sleep_for(300ms);
            test::press_keys(display(), {"Return"});
        });
        const auto files = choose_files("Escolha um arquivo", false);
        typing.join();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0], file);
    }
    std::thread cancelling = answer("Escolha um arquivo", {"Escape"});
    EXPECT_TRUE(choose_files("Escolha um arquivo", true).empty());
    cancelling.join();
}

// GTK's thread runs a window's loop; another thread asks and waits for the answer. The question
// comes before the window: when GTK is not yet started (this test on its own), the asking thread
// must leave GTK to the main thread, or the window could not be made.
TEST_F(DialogsXvfbTest, QuestionFromAnotherThreadIsShownByGtksThread) {
    std::promise<bool> result;
    std::thread asking([&] {
        std::thread answering = answer("Pergunta", {"Return"});
        result.set_value(ask_yes_no("Pergunta", "Sim?"));
        answering.join();
        gtk::post_to_gtk_thread([] { gtk_main_quit(); });
    });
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
