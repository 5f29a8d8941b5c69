#include <gtest/gtest.h>
// After the test framework, whose names the X headers' macros would clash with.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "client/input/desktop_input.hpp"
#include "platform/linux/x_connect.hpp"
#include "platform/linux/xtest_input_typing.hpp"
#include "support/gtk_text_probe.hpp"
#include "support/gui_library_leaks.hpp"
#include "support/wait.hpp"
#include "support/x_test_window.hpp"
#include "support/xvfb.hpp"

namespace tarvo::client {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kIdle = platform::xtest::UnicodeTyper::idle_before_restore;
using test::ReceivedInput;

// Two 1920 x 1080 monitors side by side, the right one primary.
class InputInjectionXvfb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        xvfb_ = new test::Xvfb({.width = 3840, .height = 1080, .depth = 24, .fbdir = {}});
        ASSERT_TRUE(xvfb_->ok());
        ASSERT_EQ(xvfb_->run("xrandr --setmonitor LEFT 1920/508x1080/286+0+0 screen >/dev/null"), 0);
        ASSERT_EQ(xvfb_->run("xrandr --setmonitor '*RIGHT' 1920/508x1080/286+1920+0 none >/dev/null"), 0);
        window_ = new test::XTestWindow(xvfb_->display(), {100, 100, 800, 600});
        ASSERT_TRUE(window_->ok());
        window_->focus();
        probe_ = platform::x11::open_display(xvfb_->display().c_str());
        ASSERT_NE(probe_, nullptr);
    }
    static void TearDownTestSuite() {
        if (probe_) XCloseDisplay(probe_);
        delete window_;
        delete xvfb_;
    }
    void SetUp() override {
        inject_mouse_move(400, 400);
        window_->clear_received();
    }

    static std::pair<int, int> pointer() {
        Window root = 0, child = 0;
        int x = -1, y = -1, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(probe_, DefaultRootWindow(probe_), &root, &child, &x, &y, &wx, &wy, &mask);
        return {x, y};
    }

    // The events of `kind` received so far, once at least `count` have arrived (bounded wait).
    static std::vector<ReceivedInput> wait_for(ReceivedInput::Kind kind, std::size_t count) {
        std::vector<ReceivedInput> matching;
        test::wait_until(
            [&] {
                matching.clear();
                for (const auto& input : window_->received()) {
                    if (input.kind == kind) matching.push_back(input);
                }
                return matching.size() >= count;
            },
            5s, 10ms);
        return matching;
    }

    static std::vector<unsigned int> buttons_pressed(std::size_t count) {
        std::vector<unsigned int> buttons;
        for (const auto& input : wait_for(ReceivedInput::Kind::ButtonDown, count))
            buttons.push_back(input.detail);
        return buttons;
    }

    static std::vector<std::string> keys_pressed(std::size_t count) {
        std::vector<std::string> keys;
        for (const auto& input : wait_for(ReceivedInput::Kind::KeyDown, count)) keys.push_back(input.keysym);
        return keys;
    }

    // Taps each virtual key; the keys must arrive with the given keysym names, in order.
    static void expect_keys_arrive(std::span<const std::pair<std::uint16_t, const char*>> keys) {
        for (const auto& [vk, name] : keys) {
            inject_key(vk, true);
            inject_key(vk, false);
        }
        std::vector<std::string> want;
        for (const auto& key : keys) want.emplace_back(key.second);
        EXPECT_EQ(keys_pressed(want.size()), want);
    }

    static test::Xvfb* xvfb_;
    static test::XTestWindow* window_;
    static Display* probe_;
};

test::Xvfb* InputInjectionXvfb::xvfb_ = nullptr;
test::XTestWindow* InputInjectionXvfb::window_ = nullptr;
Display* InputInjectionXvfb::probe_ = nullptr;

TEST_F(InputInjectionXvfb, MovesLandOnTheExactPixelAcrossBothMonitors) {
    const std::pair<int, int> targets[] = {{0, 0},      {1919, 1079}, {1920, 0}, {3839, 1079},
                                           {2501, 613}, {1, 1},       {3838, 2}, {1287, 777}};
    for (const auto& [x, y] : targets) {
        inject_mouse_move(x, y);
        EXPECT_EQ(pointer(), std::make_pair(x, y));
    }
}

TEST_F(InputInjectionXvfb, ButtonsArriveWhereThePointerIs) {
    inject_mouse_move(500, 300);
    inject_mouse_button(MouseButton::Left, true);
    inject_mouse_button(MouseButton::Left, false);
    inject_mouse_button(MouseButton::Right, true);
    inject_mouse_button(MouseButton::Right, false);
    inject_mouse_button(MouseButton::Middle, true);
    inject_mouse_button(MouseButton::Middle, false);
    EXPECT_EQ(buttons_pressed(3), (std::vector<unsigned int>{1, 3, 2}));
    const auto releases = wait_for(ReceivedInput::Kind::ButtonUp, 3);
    ASSERT_EQ(releases.size(), 3u);
    EXPECT_EQ(releases[0].root_x, 500);
    EXPECT_EQ(releases[0].root_y, 300);
}

TEST_F(InputInjectionXvfb, WheelUnitsBecomeClicksOnBothAxes) {
    inject_wheel(120, false);   // up
    inject_wheel(-240, false);  // down twice
    inject_wheel(-120, true);   // left
    inject_wheel(60, true);     // half a click: nothing yet
    inject_wheel(60, true);     // right
    EXPECT_EQ(buttons_pressed(5), (std::vector<unsigned int>{4, 5, 5, 6, 7}));
}

TEST_F(InputInjectionXvfb, VirtualKeysArriveAsTheirKeys) {
    const std::pair<std::uint16_t, const char*> keys[] = {
        {0x41, "a"},  {0x25, "Left"}, {0xBA, "semicolon"}, {0x0D, "Return"},
        {0x70, "F1"}, {0x39, "9"},    {0xBB, "equal"},
    };
    expect_keys_arrive(keys);
}

TEST_F(InputInjectionXvfb, ShiftHeldByTheTechnicianShiftsTheLetter) {
    inject_key(0x10, true);
    inject_key(0x41, true);
    inject_key(0x41, false);
    inject_key(0x10, false);
    EXPECT_EQ(keys_pressed(2), (std::vector<std::string>{"Shift_L", "A"}));
}

TEST_F(InputInjectionXvfb, TextArrivesAsItsCharacters) {
    inject_text("a\xC3\xA7\xC3\xA3o \xE2\x82\xAC\xF0\x9F\x98\x80");  // "ação €😀"
    std::vector<unsigned long> got;
    for (const auto& name : keys_pressed(7)) got.push_back(XStringToKeysym(name.c_str()));
    // Latin-1 characters have their code point as keysym, the others 0x01000000 plus the code point.
    EXPECT_EQ(got, (std::vector<unsigned long>{'a', 0xE7, 0xE3, 'o', ' ', 0x010020AC, 0x0101F600}));
}

// More different characters than the keyboard map has spare keys (19 on this server): keys are
// lent again in turn, never before the application has looked the earlier character up.
TEST_F(InputInjectionXvfb, ALongTextOfManyDifferentCharactersArrivesInOrder) {
    std::string text;
    std::vector<unsigned long> want;
    for (char32_t cp = 0x4E00; cp < 0x4E00 + 80; ++cp) {  // CJK ideographs, three UTF-8 bytes each
        text += static_cast<char>(0xE0 | (cp >> 12));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
        want.push_back(0x01000000ul | cp);
    }
    inject_text(text);
    std::vector<unsigned long> got;
    for (const auto& name : keys_pressed(want.size())) got.push_back(XStringToKeysym(name.c_str()));
    EXPECT_EQ(got, want);
}

// A toolkit application looks each key up in its own copy of the keyboard map when it gets round
// to the event, long after the server delivered it when thousands arrive at once, and longer still
// when it stalls for a moment now and then. Characters of
// the map go on their own keys; far more different others than there are spare keys take turns on
// those, and every character still arrives, in order.
TEST_F(InputInjectionXvfb, ThousandsOfMixedCharactersSentAtOnceReachATextViewExactly) {
    const char* const alphabet[] = {
        "a",
        "b",
        "c",
        "x",
        "y",
        "z",
        "A",
        "Q",
        "Z",
        "0",
        "7",
        " ",
        " ",
        ".",
        ",",
        "!",
        "?",
        "@",
        "~",
        "{",
        "\n",
        "\xC3\xA1",
        "\xC3\xA3",
        "\xC3\xA7",
        "\xC3\xA9",
        "\xC3\xAA",
        "\xC3\xAD",
        "\xC3\xB3",
        "\xC3\xBC",
        "\xC3\xB1",
        "\xC3\x87",
        "\xC3\x89",
        "\xC3\x9F",
        "\xC3\xB8",
        "\xC5\x93",
        "\xC5\xBE",
        "\xC4\x9F",
        "\xE2\x82\xAC",
        "\xE2\x84\xA2",
        "\xE2\x86\x92",
        "\xE2\x9C\x93",
        "\xC2\xA9",
        "\xC2\xB0",
        "\xCE\xB1",
        "\xD0\xB6",
        "\xE4\xB8\xAD",
        "\xE2\x88\x9E",
        "\xF0\x9F\x98\x80",
        "\xF0\x9F\x99\x82",
        "\xF0\x9D\x84\x9E",
        "\xF0\x9F\x9A\x80",
        "\xF0\x9F\x8D\x95",
    };
    std::string text;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += alphabet[(seed >> 16) % std::size(alphabet)];
    }
    {
        test::GtkTextProbe view(100, 100, 800, 600, {.every = 400, .pause = 500ms});
        ASSERT_TRUE(view.ok());
        // Typing waits for the view to hold the focus, or the keys would go to the test's window.
        ASSERT_TRUE(test::wait_until(
            [&] {
                Window focus = 0;
                int revert = 0;
                XGetInputFocus(probe_, &focus, &revert);
                return focus == view.window();
            },
            5s));
        inject_text(text);
        // Until all has arrived, or the view holds something that is not the text's beginning.
        test::wait_until(
            [&] {
                const std::string got = view.text();
                return got.size() >= text.size() || text.compare(0, got.size(), got) != 0;
            },
            60s, 50ms);
        const std::string got = view.text();
        EXPECT_EQ(got.size(), text.size());
        const auto first_difference = std::mismatch(got.begin(), got.end(), text.begin(), text.end());
        EXPECT_TRUE(got == text) << "first difference at byte " << (first_difference.first - got.begin());
    }
    window_->focus();
}

// The keys borrowed for typing go back to having no symbols once typing has been idle.
TEST_F(InputInjectionXvfb, BorrowedKeysAreEmptiedAfterTypingGoesIdle) {
    const KeySym emoji = 0x0101F600;
    auto mapped = [](KeySym keysym) {
        int min_keycode = 0, max_keycode = 0, per = 0;
        XDisplayKeycodes(probe_, &min_keycode, &max_keycode);
        KeySym* map = XGetKeyboardMapping(probe_, static_cast<KeyCode>(min_keycode),
                                          max_keycode - min_keycode + 1, &per);
        const bool found = std::find(map, map + (max_keycode - min_keycode + 1) * per, keysym) !=
                           map + (max_keycode - min_keycode + 1) * per;
        XFree(map);
        return found;
    };
    inject_text("\xF0\x9F\x98\x80");
    EXPECT_TRUE(mapped(emoji));
    // Any later input notices the idle time.
    EXPECT_TRUE(test::wait_until(
        [&] {
            inject_mouse_move(10, 10);
            return !mapped(emoji);
        },
        kIdle + 5s, 100ms));
}

// A key the technician holds stays down without repeating by itself, on the keyboard's own key
// even right after typing lent a key, and its release reaches that key.
TEST_F(InputInjectionXvfb, AHeldKeyNeitherRepeatsNorSticks) {
    inject_text("\xC3\xA9");  // "é", not on the keyboard map
    ASSERT_EQ(keys_pressed(1), (std::vector<std::string>{"eacute"}));
    const unsigned int lent_keycode = wait_for(ReceivedInput::Kind::KeyDown, 1)[0].detail;
    window_->clear_received();

    inject_key(0x41, true);
    // Held past the server's repeat delay and the typing's idle time: no press may follow the
    // first (the time is what this case is about; the watch ends early when one comes).
    EXPECT_FALSE(test::wait_until([&] { return wait_for(ReceivedInput::Kind::KeyDown, 0).size() > 1; },
                                  kIdle + 500ms, 20ms))
        << "the held key repeated";
    inject_mouse_move(20, 20);  // gives the lent key back
    inject_key(0x41, false);

    const auto presses = wait_for(ReceivedInput::Kind::KeyDown, 1);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].keysym, "a");
    EXPECT_NE(presses[0].detail, lent_keycode);
    EXPECT_EQ(wait_for(ReceivedInput::Kind::KeyUp, 1)[0].detail, presses[0].detail);
    char keymap[32];
    XQueryKeymap(probe_, keymap);
    EXPECT_EQ(std::string(keymap, sizeof keymap), std::string(sizeof keymap, '\0'));
    XKeyboardState state{};
    XGetKeyboardControl(probe_, &state);
    EXPECT_TRUE((state.auto_repeats[presses[0].detail / 8] >> (presses[0].detail % 8)) & 1);
}

TEST_F(InputInjectionXvfb, NothingStaysPressedAfterReleasingAll) {
    inject_mouse_move(300, 300);
    inject_key(0x11, true);
    inject_key(0x10, true);
    inject_key(0x25, true);
    inject_mouse_button(MouseButton::Left, true);
    inject_mouse_button(MouseButton::Right, true);

    release_all_input();

    char keymap[32];
    XQueryKeymap(probe_, keymap);
    EXPECT_EQ(std::string(keymap, sizeof keymap), std::string(sizeof keymap, '\0'));
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(probe_, DefaultRootWindow(probe_), &root, &child, &x, &y, &wx, &wy, &mask);
    EXPECT_EQ(mask & (Button1Mask | Button2Mask | Button3Mask | ShiftMask | ControlMask), 0u);
}

// A virtual key is the key that carries its character on the desktop's own layout, wherever that
// key sits: on a German keyboard '+' has a key of its own and '=' is Shift+0.
TEST_F(InputInjectionXvfb, VirtualKeysFollowTheDesktopsLayout) {
    ASSERT_EQ(xvfb_->run("setxkbmap de"), 0);
    window_->clear_received();
    const std::pair<std::uint16_t, const char*> keys[] = {
        {0xBB, "plus"}, {0xBD, "minus"}, {0xBC, "comma"}, {0x5A, "z"}, {0x59, "y"},
    };
    expect_keys_arrive(keys);
    EXPECT_EQ(xvfb_->run("setxkbmap us"), 0);
}

}  // namespace
}  // namespace tarvo::client
