#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include "platform/glfw/glfw_input.hpp"

namespace tarvo::platform {

bool right_alt_is_alt_gr(int scancode) {
    Display* display = glfwGetX11Display();
    if (!display || scancode < 8 || scancode > 255) return false;
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return false;
    const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(scancode), state.group, 0);
    return keysym == XK_ISO_Level3_Shift || keysym == XK_Mode_switch;
}

}  // namespace tarvo::platform
