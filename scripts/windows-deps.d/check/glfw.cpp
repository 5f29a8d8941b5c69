// GLFW init and a hidden window with an OpenGL 3.3 core context.
#include <GLFW/glfw3.h>
#include <cstdio>

int main() {
    if (!glfwInit()) {
        std::printf("glfw: init failed\n");
        return 1;
    }
    // Hints affect only windows created after them, so all four come before glfwCreateWindow.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* w = glfwCreateWindow(320, 200, "check", nullptr, nullptr);
    if (!w) {
        std::printf("glfw %s: no window\n", glfwGetVersionString());
        glfwTerminate();
        return 1;
    }
    // glGetString answers for the context current on this thread, so the version can be read only
    // after this call.
    glfwMakeContextCurrent(w);
    std::printf("glfw %s: OpenGL %s\n", glfwGetVersionString(),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    // The window goes before glfwTerminate, which ends the library's use.
    glfwDestroyWindow(w);
    glfwTerminate();
    return 0;
}
