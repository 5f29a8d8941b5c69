// The pieces the end-to-end tests stand on: if these fail, a failing session test says nothing
// about the program.

#include <gtest/gtest.h>
#include <signal.h>

#include "support/child_process.hpp"
#include "support/wait.hpp"
#include "support/x_probe.hpp"
#include "support/x_test_window.hpp"
#include "support/xvfb.hpp"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

// Tries out the test helpers without the program: screen grabs, image search, window lookup,
// recorded input, the clipboard and child processes. The HarnessTest cases each get their own X
// server from the fixture, while the ChildProcessTest cases need no display. Effects that other
// processes produce in their own time are polled with wait_until.
class HarnessTest : public ::testing::Test {
protected:
    Xvfb xvfb_{XvfbOptions{.width = 800, .height = 600, .depth = 24, .fbdir = {}}};
};

TEST_F(HarnessTest, ScreenGrabShowsTheTestWindowWhereItIs) {
    ASSERT_TRUE(xvfb_.ok());
    XTestWindow window(xvfb_.display(), {100, 60, 320, 200});
    ASSERT_TRUE(window.ok());
    // A new window may not be painted yet, so the grab is repeated until it equals the pattern
    // exactly.
    ASSERT_TRUE(wait_until(
        [&] {
            return mean_abs_difference(grab_screen(xvfb_.display(), window.rect()), window.pattern()) == 0.0;
        },
        10s));
    auto screen = grab_screen(xvfb_.display());
    // The piece starts 40,40 inside a window placed at 100,60, so it has to be found at 140,100 on
    // the screen.
    auto found = find_subimage(screen, window.pattern().crop({40, 40, 200, 120}), 1.0);
    ASSERT_TRUE(found);
    EXPECT_EQ((*found)[0], 140);
    EXPECT_EQ((*found)[1], 100);
    auto listed = find_window(xvfb_.display(), with_name("Tarvo test window"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->rect.x, 100);
    EXPECT_EQ(listed->rect.y, 60);
}

TEST_F(HarnessTest, TestWindowRecordsClicksAndKeys) {
    XTestWindow window(xvfb_.display(), {0, 0, 400, 300});
    ASSERT_TRUE(window.ok());
    window.focus();
    ASSERT_TRUE(click_at(xvfb_.display(), 150, 120, 3));
    ASSERT_TRUE(press_keys(xvfb_.display(), {"a", "shift+b"}));
    auto has = [&](ReceivedInput::Kind kind, auto match) {
        for (const auto& input : window.received())
            if (input.kind == kind && match(input)) return true;
        return false;
    };
    EXPECT_TRUE(wait_until(
        [&] {
            return has(ReceivedInput::Kind::ButtonDown, [](const ReceivedInput& i) {
                // The window's corner is at 0,0, so the root position equals the position clicked.
                return i.detail == 3 && i.root_x == 150 && i.root_y == 120;
            });
        },
        10s));
    EXPECT_TRUE(wait_until(
        [&] {
            // "shift+b" has to come out as "B", which shows that Shift was down when the key was
            // pressed.
            return has(ReceivedInput::Kind::KeyDown, [](const ReceivedInput& i) { return i.keysym == "B"; });
        },
        10s));
}

TEST_F(HarnessTest, ClipboardTextRoundTripsThroughXclip) {
    // X selections are served by their owner on request, and -quiet keeps xclip in the foreground,
    // so the text stays available while this child runs.
    ChildProcess owner({.argv = {"sh", "-c", "printf 'olá mundo' | xclip -quiet -selection clipboard -i"},
                        .env = {{"DISPLAY", xvfb_.display()}}});
    std::optional<std::string> text;
    // An optional without a value is unequal to the text, so a failed read just leads to another
    // try.
    EXPECT_TRUE(wait_until([&] { return (text = read_clipboard(xvfb_.display())) == "olá mundo"; }, 10s))
        << *text;
}

TEST(ChildProcessTest, StopEndsTheWholeProcessGroup) {
    // The shell leaves one sleep in the background and turns into the other through exec, so
    // stopping the child's pid alone would leave a process behind.
    ChildProcess child({.argv = {"sh", "-c", "sleep 300 & exec sleep 301"}});
    ASSERT_TRUE(child.started());
    int pid = child.pid();
    ASSERT_TRUE(child.running());
    child.stop(500ms);
    EXPECT_FALSE(child.running());
    // Nothing of the group is left: signalling it fails.
    EXPECT_TRUE(wait_until([&] { return kill(-pid, 0) != 0; }, 5s));
}

TEST(ChildProcessTest, CaptureCommandGivesOutputAndExitCode) {
    auto result = capture_command({.argv = {"sh", "-c", "echo hello; exit 3"}}, 10s);
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.out, "hello\n");
    auto slow = capture_command({.argv = {"sleep", "30"}}, 200ms);
    // The command needs 30 s and gets 200 ms, and running out of time shows as an empty exit code.
    EXPECT_FALSE(slow.exit_code);
}

}  // namespace
}  // namespace tarvo::test
