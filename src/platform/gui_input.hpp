#pragma once

// The input of one GUI frame as the window host reports it: the events in arrival order and the
// state of the keyboard and pointer when the frame began. Positions are in the window's logical
// points, the same space as the GUI toolkit's layout.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvo::platform {

struct GuiPos {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const GuiPos&) const = default;
};

struct GuiModifiers {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool mac_cmd = false;
    bool command = false;  // ctrl here, the command key on macOS
    bool operator==(const GuiModifiers&) const = default;
};

// The keys the host reports as key events. Modifier keys are not among them: they show only in
// GuiModifiers.
// clang-format off
enum class GuiKey {
    ArrowDown, ArrowLeft, ArrowRight, ArrowUp,
    Escape, Tab, Backspace, Enter, Space,
    Insert, Delete, Home, End, PageUp, PageDown,
    Copy, Cut, Paste,
    Colon, Comma, Backslash, Slash, Pipe, Questionmark, OpenBracket, CloseBracket, Backtick,
    Minus, Period, Plus, Equals, Semicolon, Quote,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    F13, F14, F15, F16, F17, F18, F19, F20,
};
// clang-format on

enum class GuiPointerButton { Primary, Secondary, Middle, Extra1, Extra2 };
enum class GuiWheelUnit { Point, Line, Page };

namespace gui_event {
struct PointerMoved {
    GuiPos pos;
};
struct PointerButton {
    GuiPos pos;
    GuiPointerButton button = GuiPointerButton::Primary;
    bool pressed = false;
    GuiModifiers modifiers;
};
struct Wheel {
    GuiWheelUnit unit = GuiWheelUnit::Line;
    GuiPos delta;  // positive y: away from the user; positive x: to the right
    GuiModifiers modifiers;
};
struct Key {
    GuiKey key = GuiKey::A;
    bool pressed = false;
    bool repeat = false;
    GuiModifiers modifiers;
};
struct Text {
    std::string text;
};
// Key presses that the host reports as commands instead of key events (Ctrl+C, Ctrl+Insert, ...).
struct Copy {};
struct Cut {};
struct Paste {};
struct PointerGone {};
}  // namespace gui_event

using GuiEvent =
    std::variant<gui_event::PointerMoved, gui_event::PointerButton, gui_event::Wheel, gui_event::Key,
                 gui_event::Text, gui_event::Copy, gui_event::Cut, gui_event::Paste, gui_event::PointerGone>;

struct GuiInput {
    std::vector<GuiEvent> events;
    GuiModifiers modifiers;
    bool focused = false;
    std::optional<GuiPos> hover_pos;  // absent while the pointer is outside the window
    std::vector<std::filesystem::path> dropped_files;
};

}  // namespace tarvo::platform
