// Forwarding the technician's input to the client with the control tool.

#include <gtest/gtest.h>

#include "tech/app/input_forwarding.hpp"

namespace tarvo::tech {
namespace {

namespace ev = platform::gui_event;
using platform::GuiKey;
using platform::GuiModifiers;
using platform::GuiPointerButton;
using platform::GuiPos;

TechMsg move(std::int32_t x, std::int32_t y) {
    return TechMsg{TechMsg::MouseMove{x, y}};
}
TechMsg button(MouseButton b, bool down) {
    return TechMsg{TechMsg::MouseButton{b, down}};
}
TechMsg key(std::uint16_t vk, bool down) {
    return TechMsg{TechMsg::Key{vk, down}};
}
TechMsg wheel(std::int32_t delta, bool horizontal) {
    return TechMsg{TechMsg::MouseWheel{delta, horizontal}};
}

GuiModifiers with_ctrl() {
    GuiModifiers m;
    m.ctrl = m.command = true;
    return m;
}

// An image of 100 x 100 points at (100, 100) showing a 1000 x 1000 frame: 10 pixels a point.
class Forwarding : public ::testing::Test {
protected:
    std::vector<TechMsg> run(std::vector<platform::GuiEvent> events) {
        input.events = std::move(events);
        return forward_input(input, image, frame, {held, last_pointer, sent, held_keys});
    }

    ImageRect image{{100, 100}, {200, 200}};
    FrameSize frame{1000, 1000};
    FrameInput input{{}, {}, true, GuiPos{150, 150}};
    std::set<MouseButton> held;
    std::optional<RemotePixel> last_pointer;
    SentModifiers sent;
    HeldKeys held_keys;
};

TEST_F(Forwarding, PointerMovesWithinOneRemotePixelSendOnce) {
    EXPECT_EQ(run({ev::PointerMoved{{150.0f, 150.0f}}, ev::PointerMoved{{150.05f, 150.05f}}}),
              (std::vector{move(500, 500)}));
    EXPECT_EQ(run({ev::PointerMoved{{150.02f, 150.0f}}}), std::vector<TechMsg>{});
    EXPECT_EQ(run({ev::PointerMoved{{50, 50}}}), std::vector<TechMsg>{});  // outside, nothing held
}

TEST_F(Forwarding, PressDragOutsideAndReleaseOutside) {
    EXPECT_EQ(run({ev::PointerButton{{150, 150}, GuiPointerButton::Primary, true, {}}}),
              (std::vector{move(500, 500), button(MouseButton::Left, true)}));
    EXPECT_FALSE(last_pointer.has_value());  // the press's move does not count as a pointer move
    EXPECT_EQ(run({ev::PointerMoved{{250, 120}}, ev::PointerMoved{{260, 120}}}),
              (std::vector{move(1000, 200)}));
    EXPECT_EQ(run({ev::PointerButton{{260, 120}, GuiPointerButton::Primary, false, {}}}),
              (std::vector{button(MouseButton::Left, false)}));
    EXPECT_TRUE(held.empty());
}

TEST_F(Forwarding, PressOutsideAndExtraButtonsSendNothing) {
    EXPECT_EQ(run({ev::PointerButton{{50, 50}, GuiPointerButton::Secondary, true, {}},
                   ev::PointerButton{{50, 50}, GuiPointerButton::Secondary, false, {}},
                   ev::PointerButton{{150, 150}, GuiPointerButton::Extra1, true, {}}}),
              std::vector<TechMsg>{});
}

TEST_F(Forwarding, BottomRightCornerMapsToTheFrameSize) {
    EXPECT_EQ(run({ev::PointerButton{{200, 200}, GuiPointerButton::Middle, true, {}}}),
              (std::vector{move(1000, 1000), button(MouseButton::Middle, true)}));
}

TEST_F(Forwarding, WheelByUnitOnlyOverTheImage) {
    EXPECT_EQ(run({ev::Wheel{platform::GuiWheelUnit::Line, {0, -1}, {}},
                   ev::Wheel{platform::GuiWheelUnit::Line, {1, 1}, {}},
                   ev::Wheel{platform::GuiWheelUnit::Point, {0, 0.4f}, {}}}),
              (std::vector{wheel(-120, false), wheel(120, false), wheel(120, true)}));
    input.hover_pos = GuiPos{10, 10};
    EXPECT_EQ(run({ev::Wheel{platform::GuiWheelUnit::Line, {0, 1}, {}}}), std::vector<TechMsg>{});
    input.hover_pos.reset();
    EXPECT_EQ(run({ev::Wheel{platform::GuiWheelUnit::Line, {0, 1}, {}}}), std::vector<TechMsg>{});
}

TEST_F(Forwarding, CtrlCSendsCtrlThenTheCKey) {
    input.modifiers = with_ctrl();
    EXPECT_EQ(run({ev::Copy{}}), (std::vector{key(17, true), key(0x43, true), key(0x43, false)}));
    EXPECT_EQ(run({ev::Cut{}, ev::Paste{}}),
              (std::vector{key(0x58, true), key(0x58, false), key(0x56, true), key(0x56, false)}));
}

TEST_F(Forwarding, LettersTravelAsTextAndAsKeysOnlyWithCtrl) {
    EXPECT_EQ(run({ev::Key{GuiKey::A, true, false, {}}, ev::Text{"a"}, ev::Key{GuiKey::A, false, false, {}}}),
              (std::vector{TechMsg{TechMsg::Text{"a"}}}));

    input.modifiers = with_ctrl();
    EXPECT_EQ(run({ev::Key{GuiKey::A, true, false, with_ctrl()}}),
              (std::vector{key(17, true), key(0x41, true)}));
    input.modifiers = {};
    // Ctrl released first: the letter that went down as a key still comes up.
    EXPECT_EQ(run({ev::Key{GuiKey::A, false, false, {}}}), (std::vector{key(17, false), key(0x41, false)}));
    EXPECT_TRUE(held_keys.empty());
}

// Whatever the modifiers do between a key's press and its release, each forwarded down gets one up
// with the same code, and a release of a key that was never sent down sends nothing.
TEST_F(Forwarding, EveryKeySentDownIsSentUp) {
    GuiModifiers alt;
    alt.alt = true;
    GuiModifiers shift;
    shift.shift = true;
    struct Frame {
        GuiModifiers now;
        std::vector<platform::GuiEvent> events;
        std::vector<TechMsg> sent;
    };
    struct Case {
        const char* name;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        {"keydown ctrl keydown j keyup ctrl keyup j, a frame each",
         {{with_ctrl(), {}, {key(17, true)}},
          {with_ctrl(), {ev::Key{GuiKey::J, true, false, with_ctrl()}}, {key(0x4A, true)}},
          {{}, {}, {key(17, false)}},
          {{}, {ev::Key{GuiKey::J, false, false, {}}}, {key(0x4A, false)}}}},
        {"key ctrl+a within one frame, ctrl already up when it is drawn",
         {{{},
           {ev::Key{GuiKey::A, true, false, with_ctrl()}, ev::Key{GuiKey::A, false, false, {}}},
           {key(17, true), key(0x41, true), key(0x41, false), key(17, false)}}}},
        {"alt released before the letter",
         {{alt, {ev::Key{GuiKey::F, true, false, alt}}, {key(18, true), key(0x46, true)}},
          {{}, {ev::Key{GuiKey::F, false, false, {}}}, {key(18, false), key(0x46, false)}}}},
        {"repeats after ctrl went up send no more downs",
         {{with_ctrl(), {ev::Key{GuiKey::Z, true, false, with_ctrl()}}, {key(17, true), key(0x5A, true)}},
          {{},
           {ev::Key{GuiKey::Z, true, true, {}}, ev::Text{"z"}},
           {key(17, false), TechMsg{TechMsg::Text{"z"}}}},
          {{}, {ev::Key{GuiKey::Z, false, false, {}}}, {key(0x5A, false)}}}},
        {"shift taken while an arrow is held",
         {{{}, {ev::Key{GuiKey::ArrowLeft, true, false, {}}}, {key(0x25, true)}},
          {shift, {ev::Key{GuiKey::ArrowLeft, false, false, shift}}, {key(16, true), key(0x25, false)}}}},
        {"a release that was never sent down",
         {{with_ctrl(), {ev::Key{GuiKey::B, false, false, with_ctrl()}}, {key(17, true)}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent = {};
        held_keys.clear();
        for (const Frame& f : c.frames) {
            input.modifiers = f.now;
            EXPECT_EQ(run(f.events), f.sent);
        }
        EXPECT_TRUE(held_keys.empty());
    }
}

TEST(KeyVk, CharacterKeysGoAsKeysWithCtrlOrAltButNotBoth) {
    GuiModifiers ctrl = with_ctrl();
    GuiModifiers alt;
    alt.alt = true;
    GuiModifiers ctrl_alt = ctrl;
    ctrl_alt.alt = true;
    GuiModifiers shift;
    shift.shift = true;
    struct Case {
        GuiKey key;
        GuiModifiers modifiers;
        std::optional<std::uint16_t> expected;
    };
    const Case cases[] = {
        {GuiKey::F, alt, 0x46},  // a menu accelerator
        {GuiKey::F, ctrl, 0x46},       {GuiKey::F, ctrl_alt, std::nullopt}, {GuiKey::F, shift, std::nullopt},
        {GuiKey::F, {}, std::nullopt}, {GuiKey::Num4, alt, 0x34},           {GuiKey::Comma, alt, 0xBC},
        {GuiKey::Space, alt, 0x20},    {GuiKey::Colon, ctrl, std::nullopt}, {GuiKey::Insert, shift, 0x2D},
        {GuiKey::Delete, {}, 0x2E},
    };
    for (const Case& c : cases) EXPECT_EQ(key_vk(c.key, c.modifiers), c.expected) << static_cast<int>(c.key);
}

TEST_F(Forwarding, AltLetterSendsAltThenTheLetterKey) {
    input.modifiers.alt = true;
    GuiModifiers alt;
    alt.alt = true;
    EXPECT_EQ(run({ev::Key{GuiKey::F, true, false, alt}, ev::Key{GuiKey::F, false, false, alt}}),
              (std::vector{key(18, true), key(0x46, true), key(0x46, false)}));
}

TEST_F(Forwarding, HeldArrowSendsADownPerRepeat) {
    EXPECT_EQ(run({ev::Key{GuiKey::ArrowLeft, true, false, {}}, ev::Key{GuiKey::ArrowLeft, true, true, {}},
                   ev::Key{GuiKey::ArrowLeft, false, false, {}}}),
              (std::vector{key(0x25, true), key(0x25, true), key(0x25, false)}));
}

TEST_F(Forwarding, ModifiersInOrderShiftCtrlAlt) {
    input.modifiers.alt = input.modifiers.shift = input.modifiers.ctrl = true;
    EXPECT_EQ(run({}), (std::vector{key(16, true), key(17, true), key(18, true)}));
    EXPECT_EQ(run({}), std::vector<TechMsg>{});
}

TEST_F(Forwarding, LosingFocusReleasesKeysAndModifiersAndSkipsKeys) {
    input.modifiers = with_ctrl();
    input.modifiers.shift = true;
    GuiModifiers ctrl_shift = input.modifiers;
    run({ev::Key{GuiKey::S, true, false, ctrl_shift}, ev::Key{GuiKey::F5, true, false, ctrl_shift}});
    input.focused = false;
    EXPECT_EQ(run({ev::Key{GuiKey::Enter, true, false, {}}, ev::Text{"x"}}),
              (std::vector{key(0x53, false), key(0x74, false), key(16, false), key(17, false)}));
    EXPECT_TRUE(held_keys.empty());
    EXPECT_EQ(sent, SentModifiers{});
    // Pointer input still goes through without focus.
    EXPECT_EQ(run({ev::PointerMoved{{110, 110}}}), (std::vector{move(100, 100)}));
}

}  // namespace
}  // namespace tarvo::tech
