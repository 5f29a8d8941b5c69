#include "platform/glfw/glfw_input.hpp"

#include <GLFW/glfw3.h>

#include "platform/gui_keys.hpp"
#include "platform/gui_text.hpp"
#include "utf8.hpp"

namespace tarvo::platform {
namespace {

std::optional<GuiPointerButton> pointer_button_of(int button) {
    switch (button) {
        case GLFW_MOUSE_BUTTON_LEFT:
            return GuiPointerButton::Primary;
        case GLFW_MOUSE_BUTTON_RIGHT:
            return GuiPointerButton::Secondary;
        case GLFW_MOUSE_BUTTON_MIDDLE:
            return GuiPointerButton::Middle;
        case GLFW_MOUSE_BUTTON_4:
            return GuiPointerButton::Extra1;
        case GLFW_MOUSE_BUTTON_5:
            return GuiPointerButton::Extra2;
        default:
            return std::nullopt;
    }
}

template <class E>
GuiKey offset(GuiKey first, E index) {
    return static_cast<GuiKey>(static_cast<int>(first) + static_cast<int>(index));
}

// Keys whose meaning comes from the layout: letters and punctuation (the digit row keeps its
// digits, as on every layout).
bool layout_dependent(int key) {
    if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) return false;
    return (key >= GLFW_KEY_APOSTROPHE && key <= GLFW_KEY_GRAVE_ACCENT) || key == GLFW_KEY_WORLD_1 ||
           key == GLFW_KEY_WORLD_2;
}

// The character the current layout gives the key unshifted, when it gives a printable one.
std::optional<char32_t> layout_character(int key, int scancode) {
    const char* name = glfwGetKeyName(key, scancode);
    if (!name || name[0] == '\0') return std::nullopt;
    const Utf8Step step = decode_utf8_at(name, 0);
    if (!step.valid) return std::nullopt;
    return step.code_point;
}

std::optional<int> keypad_index(int key) {
    if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) return key - GLFW_KEY_KP_0;
    if (key == GLFW_KEY_KP_DECIMAL) return keypad_decimal;
    return std::nullopt;
}

std::optional<GuiKey> gui_key_of_press(int key, int scancode, int mods) {
    if (const std::optional<int> index = keypad_index(key))
        return keypad_key(*index, (mods & GLFW_MOD_NUM_LOCK) != 0);
    if (layout_dependent(key)) return layout_key(layout_character(key, scancode), gui_key_of_glfw(key));
    return gui_key_of_glfw(key);
}

}  // namespace

std::optional<GuiKey> gui_key_of_glfw(int k) {
    if (k >= GLFW_KEY_A && k <= GLFW_KEY_Z) return offset(GuiKey::A, k - GLFW_KEY_A);
    if (k >= GLFW_KEY_0 && k <= GLFW_KEY_9) return offset(GuiKey::Num0, k - GLFW_KEY_0);
    if (k >= GLFW_KEY_KP_0 && k <= GLFW_KEY_KP_9) return offset(GuiKey::Num0, k - GLFW_KEY_KP_0);
    if (k >= GLFW_KEY_F1 && k <= GLFW_KEY_F20) return offset(GuiKey::F1, k - GLFW_KEY_F1);
    switch (k) {
        case GLFW_KEY_DOWN:
            return GuiKey::ArrowDown;
        case GLFW_KEY_LEFT:
            return GuiKey::ArrowLeft;
        case GLFW_KEY_RIGHT:
            return GuiKey::ArrowRight;
        case GLFW_KEY_UP:
            return GuiKey::ArrowUp;
        case GLFW_KEY_ESCAPE:
            return GuiKey::Escape;
        case GLFW_KEY_TAB:
            return GuiKey::Tab;
        case GLFW_KEY_BACKSPACE:
            return GuiKey::Backspace;
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER:
            return GuiKey::Enter;
        case GLFW_KEY_SPACE:
            return GuiKey::Space;
        case GLFW_KEY_INSERT:
            return GuiKey::Insert;
        case GLFW_KEY_DELETE:
            return GuiKey::Delete;
        case GLFW_KEY_HOME:
            return GuiKey::Home;
        case GLFW_KEY_END:
            return GuiKey::End;
        case GLFW_KEY_PAGE_UP:
            return GuiKey::PageUp;
        case GLFW_KEY_PAGE_DOWN:
            return GuiKey::PageDown;
        case GLFW_KEY_COMMA:
            return GuiKey::Comma;
        case GLFW_KEY_BACKSLASH:
            return GuiKey::Backslash;
        case GLFW_KEY_SLASH:
        case GLFW_KEY_KP_DIVIDE:
            return GuiKey::Slash;
        case GLFW_KEY_LEFT_BRACKET:
            return GuiKey::OpenBracket;
        case GLFW_KEY_RIGHT_BRACKET:
            return GuiKey::CloseBracket;
        case GLFW_KEY_GRAVE_ACCENT:
            return GuiKey::Backtick;
        case GLFW_KEY_MINUS:
        case GLFW_KEY_KP_SUBTRACT:
            return GuiKey::Minus;
        case GLFW_KEY_PERIOD:
        case GLFW_KEY_KP_DECIMAL:
            return GuiKey::Period;
        case GLFW_KEY_KP_ADD:
            return GuiKey::Plus;
        case GLFW_KEY_EQUAL:
        case GLFW_KEY_KP_EQUAL:
            return GuiKey::Equals;
        case GLFW_KEY_SEMICOLON:
            return GuiKey::Semicolon;
        case GLFW_KEY_APOSTROPHE:
            return GuiKey::Quote;
        default:
            return std::nullopt;
    }
}

GlfwInputRecorder::GlfwInputRecorder(GLFWwindow* window) : window_(window) {
    glfwSetWindowUserPointer(window, this);
    glfwSetCursorPosCallback(window, on_cursor_pos);
    glfwSetCursorEnterCallback(window, on_cursor_enter);
    glfwSetMouseButtonCallback(window, on_mouse_button);
    glfwSetScrollCallback(window, on_scroll);
    glfwSetKeyCallback(window, on_key);
    glfwSetCharCallback(window, on_char);
    glfwSetWindowFocusCallback(window, on_focus);
    glfwSetDropCallback(window, on_drop);
    glfwSetWindowRefreshCallback(window, on_refresh);
    // Key events then carry the NumLock state, which decides what the numeric pad's keys are.
    glfwSetInputMode(window, GLFW_LOCK_KEY_MODS, GLFW_TRUE);
    focused_ = glfwGetWindowAttrib(window, GLFW_FOCUSED) != 0;
    if (glfwGetWindowAttrib(window, GLFW_HOVERED)) {
        double x = 0, y = 0;
        glfwGetCursorPos(window, &x, &y);
        hover_ = GuiPos{static_cast<float>(x), static_cast<float>(y)};
    }
}

GlfwInputRecorder& GlfwInputRecorder::of(GLFWwindow* window) {
    return *static_cast<GlfwInputRecorder*>(glfwGetWindowUserPointer(window));
}

void GlfwInputRecorder::on_refresh(GLFWwindow* window) {
    of(window).refresh_ = true;
}

void GlfwInputRecorder::begin_frame() {
    frame_.events = std::move(pending_);
    pending_.clear();
    frame_.dropped_files = std::move(dropped_);
    dropped_.clear();
    frame_.modifiers = modifiers();
    frame_.focused = focused_;
    frame_.hover_pos = hover_;
}

GuiModifiers GlfwInputRecorder::modifiers() const {
    GuiModifiers m;
    m.shift = left_shift_ || right_shift_;
    m.ctrl = left_ctrl_ || right_ctrl_;
    m.alt = left_alt_ || right_alt_;
    m.command = m.ctrl;
    return m;
}

void GlfwInputRecorder::on_cursor_pos(GLFWwindow* window, double x, double y) {
    GlfwInputRecorder& self = of(window);
    const GuiPos pos{static_cast<float>(x), static_cast<float>(y)};
    self.hover_ = pos;
    self.pending_.push_back(gui_event::PointerMoved{pos});
}

void GlfwInputRecorder::on_cursor_enter(GLFWwindow* window, int entered) {
    GlfwInputRecorder& self = of(window);
    if (entered) return;
    self.hover_.reset();
    self.pending_.push_back(gui_event::PointerGone{});
}

void GlfwInputRecorder::on_mouse_button(GLFWwindow* window, int button, int action, int) {
    GlfwInputRecorder& self = of(window);
    const std::optional<GuiPointerButton> which = pointer_button_of(button);
    if (!which) return;
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    self.pending_.push_back(gui_event::PointerButton{GuiPos{static_cast<float>(x), static_cast<float>(y)},
                                                     *which, action == GLFW_PRESS, self.modifiers()});
}

void GlfwInputRecorder::on_scroll(GLFWwindow* window, double x, double y) {
    GlfwInputRecorder& self = of(window);
    // GLFW's horizontal offset is positive for a scroll to the left.
    self.pending_.push_back(gui_event::Wheel{
        GuiWheelUnit::Line, GuiPos{static_cast<float>(-x), static_cast<float>(y)}, self.modifiers()});
}

void GlfwInputRecorder::on_key(GLFWwindow* window, int key, int scancode, int action, int mods) {
    of(window).key(key, scancode, action, mods);
}

void GlfwInputRecorder::key(int key, int scancode, int action, int mods) {
    const bool down = action != GLFW_RELEASE;
    switch (key) {
        case GLFW_KEY_LEFT_SHIFT:
            left_shift_ = down;
            return;
        case GLFW_KEY_RIGHT_SHIFT:
            right_shift_ = down;
            return;
        case GLFW_KEY_LEFT_CONTROL:
            left_ctrl_ = down;
            return;
        case GLFW_KEY_RIGHT_CONTROL:
            right_ctrl_ = down;
            return;
        case GLFW_KEY_LEFT_ALT:
            left_alt_ = down;
            return;
        case GLFW_KEY_RIGHT_ALT:
            right_alt_ = down && !right_alt_is_alt_gr(scancode);
            return;
        default:
            break;
    }
    const GuiModifiers now = modifiers();
    const std::optional<GuiKey> gui_key = gui_key_of_press(key, scancode, mods);
    if (!gui_key) return;
    if (down) {
        if (std::optional<GuiEvent> command = command_of(*gui_key, now)) {
            pending_.push_back(std::move(*command));
            return;
        }
    }
    pending_.push_back(gui_event::Key{*gui_key, down, action == GLFW_REPEAT, now});
}

void GlfwInputRecorder::on_char(GLFWwindow* window, unsigned int code_point) {
    of(window).pending_.push_back(gui_event::Text{utf8_encode(code_point)});
}

void GlfwInputRecorder::on_focus(GLFWwindow* window, int focused) {
    of(window).focused_ = focused != 0;
}

void GlfwInputRecorder::on_drop(GLFWwindow* window, int count, const char** paths) {
    GlfwInputRecorder& self = of(window);
    for (int i = 0; i < count; ++i)
        if (paths[i] && paths[i][0] != '\0') self.dropped_.emplace_back(paths[i]);
}

}  // namespace tarvo::platform
