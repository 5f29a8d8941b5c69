// Which GUI key a press stands for on the technician's layout, NumLock state and chord.

#include <gtest/gtest.h>

#include "platform/gui_keys.hpp"

namespace tarvo::platform {
namespace {

TEST(LayoutKey, LettersAndPunctuationGoByTheLayoutsCharacter) {
    struct Case {
        const char* what;
        std::optional<char32_t> character;
        std::optional<GuiKey> position;
        std::optional<GuiKey> expected;
    };
    const Case cases[] = {
        {"us a", U'a', GuiKey::A, GuiKey::A},
        {"fr a on the US Q key", U'a', GuiKey::Q, GuiKey::A},
        {"fr z on the US W key", U'z', GuiKey::W, GuiKey::Z},
        {"de z on the US Y key", U'z', GuiKey::Y, GuiKey::Z},
        {"fr comma on the US M key", U',', GuiKey::M, GuiKey::Comma},
        {"fr semicolon on the US comma key", U';', GuiKey::Comma, GuiKey::Semicolon},
        {"fr colon on the US period key", U':', GuiKey::Period, GuiKey::Colon},
        {"de minus on the US slash key", U'-', GuiKey::Slash, GuiKey::Minus},
        {"de plus on the US ] key", U'+', GuiKey::CloseBracket, GuiKey::Plus},
        {"fr ù has no key of its own", U'ù', GuiKey::Quote, std::nullopt},
        {"fr dead circumflex", U'^', GuiKey::OpenBracket, std::nullopt},
        {"de ß", U'ß', GuiKey::Minus, std::nullopt},
        {"de acute accent", U'\u00B4', GuiKey::Equals, std::nullopt},
        {"ru letter keeps the US position", U'с', GuiKey::C, GuiKey::C},
        {"el letter keeps the US position", U'ζ', GuiKey::Z, GuiKey::Z},
        {"no character: the US position", std::nullopt, GuiKey::Backslash, GuiKey::Backslash},
        {"no character, no known key", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(layout_key(c.character, c.position), c.expected) << c.what;
}

TEST(KeypadKey, NavigationWithNumLockOffDigitsWithItOn) {
    const std::optional<GuiKey> off[] = {GuiKey::Insert,     GuiKey::End,       GuiKey::ArrowDown,
                                         GuiKey::PageDown,   GuiKey::ArrowLeft, std::nullopt,
                                         GuiKey::ArrowRight, GuiKey::Home,      GuiKey::ArrowUp,
                                         GuiKey::PageUp,     GuiKey::Delete};
    for (int i = 0; i <= keypad_decimal; ++i) {
        EXPECT_EQ(keypad_key(i, false), off[i]) << i;
        EXPECT_EQ(keypad_key(i, true),
                  i == keypad_decimal
                      ? std::optional(GuiKey::Period)
                      : std::optional(static_cast<GuiKey>(static_cast<int>(GuiKey::Num0) + i)))
            << i;
    }
    EXPECT_EQ(keypad_key(-1, true), std::nullopt);
    EXPECT_EQ(keypad_key(11, false), std::nullopt);
}

TEST(CommandOf, OnlyCtrlCXAndVAreCommands) {
    GuiModifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    GuiModifiers shift;
    shift.shift = true;
    GuiModifiers ctrl_shift = ctrl;
    ctrl_shift.shift = true;
    GuiModifiers ctrl_alt = ctrl;
    ctrl_alt.alt = true;

    EXPECT_TRUE(command_of(GuiKey::C, ctrl) &&
                std::holds_alternative<gui_event::Copy>(*command_of(GuiKey::C, ctrl)));
    EXPECT_TRUE(command_of(GuiKey::X, ctrl) &&
                std::holds_alternative<gui_event::Cut>(*command_of(GuiKey::X, ctrl)));
    EXPECT_TRUE(command_of(GuiKey::V, ctrl) &&
                std::holds_alternative<gui_event::Paste>(*command_of(GuiKey::V, ctrl)));
    // Terminals paste with Shift+Insert and file managers delete for good with Shift+Delete.
    EXPECT_FALSE(command_of(GuiKey::Insert, shift));
    EXPECT_FALSE(command_of(GuiKey::Delete, shift));
    EXPECT_FALSE(command_of(GuiKey::Insert, ctrl));
    EXPECT_FALSE(command_of(GuiKey::C, ctrl_shift));  // a terminal's copy
    EXPECT_FALSE(command_of(GuiKey::V, ctrl_alt));
    EXPECT_FALSE(command_of(GuiKey::C, GuiModifiers{}));
}

}  // namespace
}  // namespace tarvo::platform
