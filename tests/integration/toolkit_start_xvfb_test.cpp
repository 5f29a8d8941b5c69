// GTK (the client's windows) and GLFW (the technician's window) open their own X connections while
// they start: XOpenDisplay holds Xlib's process-wide lock until the server answers, and a toolkit
// that grabs the server while starting then needs that lock, so a connection opened on another
// thread at that moment hangs both. Each toolkit starts only between the process's connection
// openings.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "platform/gui_host.hpp"
#include "platform/linux/gtk_thread.hpp"
#include "platform/linux/x_connect.hpp"
#include "support/gui_library_leaks.hpp"
#include "support/wait.hpp"
#include "support/x_probe.hpp"
#include "support/xvfb_suite.hpp"

// Mesa's software GL (under GLFW) keeps allocations past exit whose stacks end inside the driver,
// where no suppression can name them.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace tarvo {
namespace {

using namespace std::chrono_literals;

struct NoApp final : platform::GuiApp {
    void update(platform::GuiContext&) override {}
};

// Starts the toolkit on this thread; `started` runs once its display is open.
using ToolkitStart = void (*)(const std::string& display, const std::function<void()>& started);

void start_gtk(const std::string&, const std::function<void()>& started) {
    EXPECT_TRUE(platform::gtk::init_on_this_thread());
    started();
}

void start_glfw(const std::string& display, const std::function<void()>& started) {
    std::thread closer([&] {
        const auto window =
            test::wait_for_window(display, test::viewable(test::with_class("TarvoToolkitStart")), 30s);
        EXPECT_TRUE(window.has_value());
        if (window) test::request_close(display, window->id);
    });
    EXPECT_TRUE(platform::run_gui_window({.app_name = "TarvoToolkitStart", .title = "start"},
                                         [&](platform::GuiContext&) {
                                             started();
                                             return std::make_unique<NoApp>();
                                         }));
    closer.join();
}

struct Toolkit {
    const char* name;
    ToolkitStart start;
    friend void PrintTo(const Toolkit& toolkit, std::ostream* out) { *out << toolkit.name; }
};

class ToolkitStartXvfbTest : public test::XvfbSuite, public ::testing::WithParamInterface<Toolkit> {
protected:
    static void SetUpTestSuite() {
        setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus on a bare test display
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        XvfbSuite::SetUpTestSuite();
    }
};

TEST_P(ToolkitStartXvfbTest, StartsOnlyBetweenConnectionOpenings) {
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    std::thread opener([&] {
        const auto lock = platform::x11::hold_connect_lock();
        held = true;
        std::this_thread::sleep_for(500ms);
        released = true;
    });
    ASSERT_TRUE(test::wait_until([&] { return held.load(); }, 10s));
    bool released_at_start = false;
    GetParam().start(display(), [&] { released_at_start = released.load(); });
    EXPECT_TRUE(released_at_start) << "the toolkit opened its display while another connection was opening";
    opener.join();
}

INSTANTIATE_TEST_SUITE_P(Toolkits, ToolkitStartXvfbTest,
                         ::testing::Values(Toolkit{"Gtk", &start_gtk}, Toolkit{"Glfw", &start_glfw}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvo
