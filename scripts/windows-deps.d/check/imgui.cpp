// One Dear ImGui frame through the GLFW and OpenGL 3 back ends, with an std::string input.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_stdlib.h>
#include <cstdio>
#include <string>

int main() {
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* w = glfwCreateWindow(320, 200, "check", nullptr, nullptr);
    if (!w) return 1;
    glfwMakeContextCurrent(w);
    ImGui::CreateContext();
    // Both back ends need the ImGui context and the current OpenGL context made above. If the
    // first fails, the second is not tried and the loop draws no frame.
    bool ok = ImGui_ImplGlfw_InitForOpenGL(w, true) && ImGui_ImplOpenGL3_Init("#version 330");
    std::string text = "abc";
    for (int frame = 0; ok && frame < 2; ++frame) {
        // The back ends go first because ImGui::NewFrame uses the display size and input they
        // supply.
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::Begin("check");
        // This overload takes the std::string itself and resizes it as the text is edited.
        ImGui::InputText("text", &text);
        ImGui::End();
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }
    // Draw data is null until a frame has been rendered, which counts as 0 vertices and fails the
    // check. It belongs to the context, so it is read before DestroyContext.
    int vertices = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : 0;
    std::printf("imgui %s: %d vertices\n", ImGui::GetVersion(), vertices);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(w);
    glfwTerminate();
    return ok && vertices > 0 ? 0 : 1;
}
