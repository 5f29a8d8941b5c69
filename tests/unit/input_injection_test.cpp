#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/input/input_injector.hpp"
#include "client/input/input_records.hpp"

namespace tarvo::client {
namespace {

using platform::InputRecord;
using platform::KeyboardInput;
using platform::MouseInput;
using platform::VirtualDesktop;

class RecordingBackend final : public platform::InputBackend {
public:
    VirtualDesktop desktop{0, 0, 1920, 1080};
    std::vector<std::vector<InputRecord>> batches;

    VirtualDesktop virtual_desktop() override { return desktop; }
    std::uint16_t scan_code(std::uint16_t vk) override { return static_cast<std::uint16_t>(vk + 0x100); }
    void send_input(std::span<const InputRecord> records) override {
        batches.emplace_back(records.begin(), records.end());
    }
};

struct MoveCase {
    const char* name;
    VirtualDesktop desktop;
    std::int32_t x, y;
    std::int32_t dx, dy;
};

TEST(InputRecords, AbsoluteMovesScaleOverTheVirtualDesktop) {
    const MoveCase cases[] = {
        {"bottom-right of one monitor", {0, 0, 1920, 1080}, 1919, 1079, 65535, 65535},
        {"top middle of one monitor", {0, 0, 1920, 1080}, 960, 0, 32784, 0},
        {"origin of the primary, monitor on the left", {-1920, 0, 3840, 1080}, 0, 0, 32776, 0},
        {"left edge of the left monitor", {-1920, 0, 3840, 1080}, -1920, 0, 0, 0},
        {"one-pixel desktop divides by 1", {0, 0, 1, 1}, 0, 0, 0, 0},
        {"two-pixel desktop divides by 1", {0, 0, 2, 2}, 1, 1, 65535, 65535},
        {"empty metrics divide by 1", {0, 0, 0, 0}, 1, 0, 65535, 0},
        {"no 32-bit overflow on a wide desktop", {0, 0, 40000, 10}, 39999, 9, 65535, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MouseInput input = mouse_move_input(c.x, c.y, c.desktop);
        EXPECT_EQ(input.dx, c.dx);
        EXPECT_EQ(input.dy, c.dy);
        EXPECT_EQ(input.mouse_data, 0);
        EXPECT_EQ(input.flags, 0xC001u);
    }
}

TEST(InputRecords, ButtonsWheelsAndKeysCarryTheirFlags) {
    struct Case {
        const char* name;
        MouseInput got;
        MouseInput want;
    };
    const Case mouse_cases[] = {
        {"left down", mouse_button_input(0, true), {0, 0, 0, 0x0002}},
        {"left up", mouse_button_input(0, false), {0, 0, 0, 0x0004}},
        {"right down", mouse_button_input(1, true), {0, 0, 0, 0x0008}},
        {"right up", mouse_button_input(1, false), {0, 0, 0, 0x0010}},
        {"middle down", mouse_button_input(2, true), {0, 0, 0, 0x0020}},
        {"index 7 acts as middle", mouse_button_input(7, false), {0, 0, 0, 0x0040}},
        {"vertical wheel", wheel_input(120, false), {0, 0, 120, 0x0800}},
        {"horizontal wheel, other direction", wheel_input(-120, true), {0, 0, -120, 0x1000}},
    };
    for (const auto& c : mouse_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }

    struct KeyCase {
        std::uint16_t vk;
        bool down;
        std::uint32_t flags;
    };
    const KeyCase key_cases[] = {
        {0x25, true, 0x0001}, {0x25, false, 0x0003}, {0x41, true, 0x0000}, {0x41, false, 0x0002},
        {0xA5, true, 0x0001}, {0x11, false, 0x0002}, {0x6F, true, 0x0001}, {0x0D, true, 0x0000},
    };
    for (const auto& c : key_cases) {
        SCOPED_TRACE(c.vk);
        EXPECT_EQ(key_input(c.vk, 0x4B, c.down), (KeyboardInput{c.vk, 0x4B, c.flags}));
    }
}

TEST(InputRecords, TextBecomesTwoRecordsPerUtf16Unit) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::uint16_t> units;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"é", "\xC3\xA9", {0x00E9}},
        {"above U+FFFF as a surrogate pair", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"mixed", "a\xE2\x82\xAC", {0x0061, 0x20AC}},
        {"malformed byte becomes U+FFFD", "x\xFFy", {0x0078, 0xFFFD, 0x0079}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<InputRecord> want;
        for (std::uint16_t unit : c.units) {
            want.emplace_back(KeyboardInput{0, unit, 0x0004});
            want.emplace_back(KeyboardInput{0, unit, 0x0006});
        }
        EXPECT_EQ(text_inputs(c.text), want);
    }
}

class InputInjectorTest : public ::testing::Test {
protected:
    RecordingBackend backend;
    InputInjector injector{backend};
};

TEST_F(InputInjectorTest, MovesReadTheDesktopAtEveryCall) {
    injector.mouse_move(1919, 1079);
    backend.desktop = {-1920, 0, 3840, 1080};
    injector.mouse_move(0, 0);
    ASSERT_EQ(backend.batches.size(), 2u);
    EXPECT_EQ(backend.batches[0], (std::vector<InputRecord>{MouseInput{65535, 65535, 0, 0xC001}}));
    EXPECT_EQ(backend.batches[1], (std::vector<InputRecord>{MouseInput{32776, 0, 0, 0xC001}}));
}

TEST_F(InputInjectorTest, KeysCarryTheScanCodeOfTheBackend) {
    injector.key(0x25, true);
    ASSERT_EQ(backend.batches.size(), 1u);
    EXPECT_EQ(backend.batches[0], (std::vector<InputRecord>{KeyboardInput{0x25, 0x125, 0x0001}}));
}

TEST_F(InputInjectorTest, TextGoesOutInOneBatchAndEmptyTextNotAtAll) {
    injector.text("");
    EXPECT_TRUE(backend.batches.empty());
    injector.text("\xC3\xA9\xF0\x9F\x98\x80");
    ASSERT_EQ(backend.batches.size(), 1u);
    EXPECT_EQ(backend.batches[0].size(), 6u);
    EXPECT_TRUE(injector.pressed_keys().empty());
}

TEST_F(InputInjectorTest, ReleaseAllLetsGoOfKeysBeforeButtons) {
    injector.key(0x11, true);
    injector.mouse_button(MouseButton::Left, true);
    backend.batches.clear();

    injector.release_all();

    ASSERT_EQ(backend.batches.size(), 2u);
    EXPECT_EQ(backend.batches[0], (std::vector<InputRecord>{KeyboardInput{0x11, 0x111, 0x0002}}));
    EXPECT_EQ(backend.batches[1], (std::vector<InputRecord>{MouseInput{0, 0, 0, 0x0004}}));
    EXPECT_TRUE(injector.pressed_keys().empty());
    EXPECT_TRUE(injector.pressed_buttons().empty());

    backend.batches.clear();
    injector.release_all();
    EXPECT_TRUE(backend.batches.empty());
}

TEST_F(InputInjectorTest, PressedSetsFollowPressesAndReleases) {
    injector.key(0x41, true);
    injector.key(0x41, true);
    injector.key(0x10, true);
    injector.key(0x41, false);
    injector.key(0x42, false);  // never pressed: the release is still sent
    injector.mouse_button(static_cast<MouseButton>(7), true);
    injector.mouse_button(MouseButton::Right, true);
    injector.mouse_button(MouseButton::Right, false);
    injector.wheel(-120, true);

    EXPECT_EQ(injector.pressed_keys(), (std::set<std::uint16_t>{0x10}));
    EXPECT_EQ(injector.pressed_buttons(), (std::set<std::uint8_t>{7}));
    EXPECT_EQ(backend.batches.size(), 9u);
    EXPECT_EQ(backend.batches.back(), (std::vector<InputRecord>{MouseInput{0, 0, -120, 0x1000}}));

    backend.batches.clear();
    injector.release_all();
    ASSERT_EQ(backend.batches.size(), 2u);
    EXPECT_EQ(backend.batches[1], (std::vector<InputRecord>{MouseInput{0, 0, 0, 0x0040}}));
}

}  // namespace
}  // namespace tarvo::client
