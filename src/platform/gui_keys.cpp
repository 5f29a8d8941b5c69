#include "platform/gui_keys.hpp"

namespace tarvo::platform {
namespace {

std::optional<GuiKey> key_of_character(char32_t c) {
    if (c >= U'a' && c <= U'z') return static_cast<GuiKey>(static_cast<int>(GuiKey::A) + (c - U'a'));
    if (c >= U'A' && c <= U'Z') return static_cast<GuiKey>(static_cast<int>(GuiKey::A) + (c - U'A'));
    switch (c) {
        case U',':
            return GuiKey::Comma;
        case U'.':
            return GuiKey::Period;
        case U'-':
            return GuiKey::Minus;
        case U'+':
            return GuiKey::Plus;
        case U'=':
            return GuiKey::Equals;
        case U';':
            return GuiKey::Semicolon;
        case U':':
            return GuiKey::Colon;
        case U'/':
            return GuiKey::Slash;
        case U'\\':
            return GuiKey::Backslash;
        case U'|':
            return GuiKey::Pipe;
        case U'?':
            return GuiKey::Questionmark;
        case U'[':
            return GuiKey::OpenBracket;
        case U']':
            return GuiKey::CloseBracket;
        case U'`':
            return GuiKey::Backtick;
        case U'\'':
            return GuiKey::Quote;
        default:
            return std::nullopt;
    }
}

// Latin script and the symbols that Latin layouts carry: up to the end of Latin Extended-B,
// plus the combining and spacing accents that dead keys give.
bool latin_layout_character(char32_t c) {
    return c < 0x0250 || (c >= 0x02B0 && c < 0x0370);
}

}  // namespace

std::optional<GuiKey> layout_key(std::optional<char32_t> character, std::optional<GuiKey> position) {
    if (!character) return position;
    if (const std::optional<GuiKey> key = key_of_character(*character)) return key;
    if (latin_layout_character(*character)) return std::nullopt;
    return position;
}

std::optional<GuiKey> keypad_key(int index, bool num_lock) {
    if (index < 0 || index > keypad_decimal) return std::nullopt;
    if (num_lock) {
        if (index == keypad_decimal) return GuiKey::Period;
        return static_cast<GuiKey>(static_cast<int>(GuiKey::Num0) + index);
    }
    // 0 Insert, 1 End, 2 Down, 3 Page Down, 4 Left, 5 none, 6 Right, 7 Home, 8 Up, 9 Page Up, . Delete
    constexpr std::optional<GuiKey> navigation[] = {
        GuiKey::Insert,    GuiKey::End,    GuiKey::ArrowDown,  GuiKey::PageDown,
        GuiKey::ArrowLeft, std::nullopt,   GuiKey::ArrowRight, GuiKey::Home,
        GuiKey::ArrowUp,   GuiKey::PageUp, GuiKey::Delete,
    };
    return navigation[index];
}

std::optional<GuiEvent> command_of(GuiKey key, const GuiModifiers& m) {
    if (!m.ctrl || m.shift || m.alt) return std::nullopt;
    switch (key) {
        case GuiKey::C:
            return gui_event::Copy{};
        case GuiKey::X:
            return gui_event::Cut{};
        case GuiKey::V:
            return gui_event::Paste{};
        default:
            return std::nullopt;
    }
}

}  // namespace tarvo::platform
