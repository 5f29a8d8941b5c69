#pragma once

// Records a GLFW window's input as the GUI host's per-frame event list. Its callbacks are
// installed before the GUI toolkit's GLFW back end, which chains to them.

#include <optional>
#include <utility>

#include "platform/gui_input.hpp"

struct GLFWwindow;

namespace tarvo::platform {

class GlfwInputRecorder {
public:
    explicit GlfwInputRecorder(GLFWwindow* window);
    GlfwInputRecorder(const GlfwInputRecorder&) = delete;
    GlfwInputRecorder& operator=(const GlfwInputRecorder&) = delete;

    // Whether anything arrived since the last frame.
    bool has_pending() const { return !pending_.empty() || !dropped_.empty(); }

    // Starts a frame: what arrived since the last one, and the state now.
    void begin_frame();
    const GuiInput& frame() const { return frame_; }

    // Whether the window server lost the window's picture (uncovered, restored) since the last call.
    bool take_refresh() { return std::exchange(refresh_, false); }

private:
    static GlfwInputRecorder& of(GLFWwindow* window);
    static void on_cursor_pos(GLFWwindow* window, double x, double y);
    static void on_cursor_enter(GLFWwindow* window, int entered);
    static void on_mouse_button(GLFWwindow* window, int button, int action, int mods);
    static void on_scroll(GLFWwindow* window, double x, double y);
    static void on_key(GLFWwindow* window, int key, int scancode, int action, int mods);
    static void on_char(GLFWwindow* window, unsigned int code_point);
    static void on_focus(GLFWwindow* window, int focused);
    static void on_drop(GLFWwindow* window, int count, const char** paths);
    static void on_refresh(GLFWwindow* window);

    void key(int key, int scancode, int action, int mods);
    GuiModifiers modifiers() const;

    GLFWwindow* window_;
    std::vector<GuiEvent> pending_;
    std::vector<std::filesystem::path> dropped_;
    GuiInput frame_;
    bool refresh_ = true;
    std::optional<GuiPos> hover_;
    bool focused_ = false;
    bool left_shift_ = false, right_shift_ = false;
    bool left_ctrl_ = false, right_ctrl_ = false;
    bool left_alt_ = false, right_alt_ = false;
};

// The GUI key of a GLFW key code by its place on a US keyboard; nothing for modifier keys and keys
// the GUI does not know.
std::optional<GuiKey> gui_key_of_glfw(int glfw_key);

// Whether the current layout makes the right Alt key (`scancode`) AltGr: it then chooses characters
// and is no Alt for the client, since what it types arrives as text. Each system's back end answers.
bool right_alt_is_alt_gr(int scancode);

}  // namespace tarvo::platform
