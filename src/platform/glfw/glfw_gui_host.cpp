#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/glfw/glfw_connect.hpp"
#include "platform/glfw/glfw_input.hpp"
#include "platform/glfw/gui_fonts.hpp"
#include "platform/gui_host.hpp"

// Windows' opengl32 headers stop at OpenGL 1.1.
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace tarvo::platform {
namespace {

using Clock = std::chrono::steady_clock;

// What the window's monitor asks for (its DPI over 96), within what the layout can use.
float content_scale(GLFWwindow* window) {
    float x = 1.0f;
    float y = 1.0f;
    glfwGetWindowContentScale(window, &x, &y);
    if (!(x > 0.0f)) return 1.0f;
    return std::clamp(x, 0.5f, 4.0f);
}

// After a frame with input, one more soon: the toolkit acts on a click when it sees the release.
constexpr auto kSettleDelay = std::chrono::milliseconds(16);

class GlfwRepaint final : public RepaintHandle {
public:
    void request_repaint() override {
        std::scoped_lock lock(mutex_);
        if (open_) glfwPostEmptyEvent();
    }
    void close() {
        std::scoped_lock lock(mutex_);
        open_ = false;
    }

private:
    std::mutex mutex_;
    bool open_ = true;
};

struct GlfwLibrary {
    bool ok = [] {
        const auto connecting = hold_display_connect_lock();
        return glfwInit() == GLFW_TRUE;
    }();
    ~GlfwLibrary() {
        if (ok) glfwTerminate();
    }
};

struct GlfwWindowDeleter {
    void operator()(GLFWwindow* window) const { glfwDestroyWindow(window); }
};
using GlfwWindowPtr = std::unique_ptr<GLFWwindow, GlfwWindowDeleter>;

// The toolkit's context and its two back ends, set up and torn down together.
struct ImGuiSession {
    explicit ImGuiSession(GLFWwindow* window) {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // nothing persists between runs
        io.LogFilename = nullptr;
        glfw_ok = ImGui_ImplGlfw_InitForOpenGL(window, true);
        gl_ok = glfw_ok && ImGui_ImplOpenGL3_Init("#version 130");
    }
    ~ImGuiSession() {
        if (gl_ok) ImGui_ImplOpenGL3_Shutdown();
        if (glfw_ok) ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }
    bool glfw_ok = false;
    bool gl_ok = false;
};

GLuint gl_name(ImTextureID texture) {
    return static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture));
}

// Into the bound texture; an image of the texture's size replaces its pixels in place.
// Rows [first_row, first_row + rows) of the image; the whole image when the texture's size differs.
void upload(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
            std::uint32_t first_row = 0, std::uint32_t rows = std::numeric_limits<std::uint32_t>::max()) {
    if (rgba.size() < std::size_t{width} * height * 4) return;  // never read past the image
    if (first_row >= height) return;
    rows = std::min(rows, height - first_row);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    GLint current_width = 0;
    GLint current_height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &current_width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &current_height);
    const auto w = static_cast<GLsizei>(width);
    const auto h = static_cast<GLsizei>(height);
    if (current_width == w && current_height == h)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(first_row), w, static_cast<GLsizei>(rows),
                        GL_RGBA, GL_UNSIGNED_BYTE, rgba.data() + std::size_t{first_row} * width * 4);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

// Before an opaque picture: no blending, and the texture's filter as the picture's scale needs.
void begin_opaque_image(const ImDrawList*, const ImDrawCmd* command) {
    const auto state = reinterpret_cast<std::uintptr_t>(command->UserCallbackData);
    const GLint filter = (state & 1) ? GL_NEAREST : GL_LINEAR;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(state >> 1));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glDisable(GL_BLEND);
}

// What one frame would draw, byte for byte: a frame equal to the last one shown, with no texture
// changed in between, need not be drawn again.
class DrawnFrame {
public:
    // False when `data` at `width` x `height` draws what was drawn last time.
    bool differs(const ImDrawData& data, int width, int height) {
        next_.clear();
        append(&width, sizeof width);
        append(&height, sizeof height);
        for (int n = 0; n < data.CmdListsCount; ++n) {
            const ImDrawList& list = *data.CmdLists[n];
            append(list.VtxBuffer.Data, list.VtxBuffer.size_in_bytes());
            append(list.IdxBuffer.Data, list.IdxBuffer.size_in_bytes());
            for (const ImDrawCmd& command : list.CmdBuffer) {
                append(&command.ClipRect, sizeof command.ClipRect);
                append(&command.TextureId, sizeof command.TextureId);
                append(&command.VtxOffset, sizeof command.VtxOffset);
                append(&command.IdxOffset, sizeof command.IdxOffset);
                append(&command.ElemCount, sizeof command.ElemCount);
                append(&command.UserCallback, sizeof command.UserCallback);
                append(&command.UserCallbackData, sizeof command.UserCallbackData);
            }
        }
        const bool differs = next_ != last_;
        std::swap(next_, last_);
        return differs;
    }
    void forget() { last_.clear(); }

private:
    void append(const void* bytes, std::size_t size) {
        const auto* first = static_cast<const std::uint8_t*>(bytes);
        next_.insert(next_.end(), first, first + size);
    }
    std::vector<std::uint8_t> last_;
    std::vector<std::uint8_t> next_;
};

class GlfwGuiContext final : public GuiContext {
public:
    explicit GlfwGuiContext(GlfwInputRecorder& input) : input_(input) {}

    std::shared_ptr<RepaintHandle> repaint_handle() override { return repaint_; }
    void request_repaint_after(std::chrono::milliseconds delay) override { want(Clock::now() + delay); }
    GuiInput input() override { return input_.frame(); }
    const GuiFonts& fonts() override { return fonts_; }

    // Between frames only: the fonts and the style at `scale`, the font texture made anew.
    void set_scale(float scale) {
        ImGuiIO& io = ImGui::GetIO();
        const bool had_fonts = io.Fonts->IsBuilt();
        io.Fonts->Clear();
        fonts_ = load_gui_fonts(*io.Fonts, scale);
        ImGuiStyle style;
        ImGui::StyleColorsDark(&style);
        style.ScaleAllSizes(scale);
        ImGui::GetStyle() = style;
        if (had_fonts) {
            ImGui_ImplOpenGL3_DestroyDeviceObjects();
            ImGui_ImplOpenGL3_CreateDeviceObjects();
        }
    }

    ImTextureID create_texture(const std::string&, std::uint32_t width, std::uint32_t height,
                               std::span<const std::uint8_t> rgba) override {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        upload(width, height, rgba);
        note_texture_change();
        return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(name));
    }
    void update_texture(ImTextureID texture, std::uint32_t width, std::uint32_t height,
                        std::span<const std::uint8_t> rgba) override {
        glBindTexture(GL_TEXTURE_2D, gl_name(texture));
        upload(width, height, rgba);
        note_texture_change();
    }
    void update_texture_rows(ImTextureID texture, std::uint32_t width, std::uint32_t height,
                             std::span<const std::uint8_t> rgba, std::uint32_t first_row,
                             std::uint32_t rows) override {
        glBindTexture(GL_TEXTURE_2D, gl_name(texture));
        upload(width, height, rgba, first_row, rows);
        note_texture_change();
    }
    void free_texture(ImTextureID texture) override {
        const GLuint name = gl_name(texture);
        glDeleteTextures(1, &name);
        note_texture_change();
    }

    void add_opaque_image(ImDrawList& list, ImTextureID texture, ImVec2 min, ImVec2 max,
                          bool one_to_one) override {
        // The texture's name and the filter travel in the callback's data, so an unchanged picture
        // gives the same draw data frame after frame.
        const std::uintptr_t state = std::uintptr_t{gl_name(texture)} << 1 | (one_to_one ? 1u : 0u);
        list.AddCallback(begin_opaque_image, reinterpret_cast<void*>(state));
        list.AddImage(texture, min, max);
        list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    }

    void note_texture_change() { textures_changed_ = true; }
    bool take_texture_change() { return std::exchange(textures_changed_, false); }

    void want(Clock::time_point at) { next_frame_ = next_frame_ ? std::min(*next_frame_, at) : at; }
    std::optional<Clock::time_point> take_next_frame() { return std::exchange(next_frame_, std::nullopt); }
    void close() { repaint_->close(); }

private:
    GlfwInputRecorder& input_;
    GuiFonts fonts_;
    std::shared_ptr<GlfwRepaint> repaint_ = std::make_shared<GlfwRepaint>();
    std::optional<Clock::time_point> next_frame_;
    bool textures_changed_ = true;
};

void wait_for(std::optional<Clock::time_point> next_frame) {
    if (!next_frame) {
        glfwWaitEvents();
        return;
    }
    const auto now = Clock::now();
    if (*next_frame <= now) {
        glfwPollEvents();
        return;
    }
    glfwWaitEventsTimeout(std::chrono::duration<double>(*next_frame - now).count());
}

void draw_frame(GLFWwindow* window, GlfwGuiContext& context, GlfwInputRecorder& input, GuiApp& app,
                DrawnFrame& drawn) {
    input.begin_frame();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    app.update(context);
    ImGui::Render();
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    if (!input.frame().events.empty()) context.want(Clock::now() + kSettleDelay);
    // Software rendering costs most of a frame: what would look the same is not drawn again.
    const bool textures_changed = context.take_texture_change();
    if (input.take_refresh()) drawn.forget();  // what the window server lost is drawn again
    if (!drawn.differs(*ImGui::GetDrawData(), width, height) && !textures_changed) return;
    glViewport(0, 0, width, height);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
}

}  // namespace

bool run_gui_window(const GuiWindowOptions& options, const GuiAppFactory& create_app) {
    glfwSetErrorCallback([](int, const char*) {});
    GlfwLibrary library;
    if (!library.ok) return false;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    // Sizes are asked for in points: the window grows with its monitor's DPI, as the fonts do.
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    if (!options.app_name.empty()) {
        glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_name.c_str());
        glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_name.c_str());
    }
    GlfwWindowPtr window(
        glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr));
    if (!window) return false;
    float scale = content_scale(window.get());
    // The least size in points, but never more than the main monitor's work area holds.
    const auto set_size_limits = [&] {
        int area_width = std::numeric_limits<int>::max();
        int area_height = std::numeric_limits<int>::max();
        if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
            int x = 0;
            int y = 0;
            glfwGetMonitorWorkarea(monitor, &x, &y, &area_width, &area_height);
        }
        const auto points = [&](int size, int area) {
            if (size <= 0) return 0;
            const int scaled = static_cast<int>(std::lround(size * scale));
            return area > 0 ? std::min(scaled, area) : scaled;
        };
        glfwSetWindowSizeLimits(window.get(), points(options.min_width, area_width),
                                points(options.min_height, area_height), GLFW_DONT_CARE, GLFW_DONT_CARE);
    };
    set_size_limits();
    glfwMakeContextCurrent(window.get());
    glfwSwapInterval(1);

    GlfwInputRecorder input(window.get());
    if (!options.accept_dropped_files) glfwSetDropCallback(window.get(), nullptr);
    ImGuiSession imgui(window.get());
    if (!imgui.gl_ok) return false;
    GlfwGuiContext context(input);
    context.set_scale(scale);

    std::unique_ptr<GuiApp> app = create_app(context);
    DrawnFrame drawn;
    std::optional<Clock::time_point> next_frame = Clock::now();
    while (!glfwWindowShouldClose(window.get())) {
        wait_for(next_frame);
        if (glfwWindowShouldClose(window.get())) break;
        // Moved to a monitor of another DPI (the system has resized the window already).
        if (const float now = content_scale(window.get()); now != scale) {
            scale = now;
            set_size_limits();
            context.set_scale(scale);
            drawn.forget();  // the font texture is made anew
        }
        draw_frame(window.get(), context, input, *app, drawn);
        next_frame = context.take_next_frame();
    }
    context.close();
    app.reset();
    return true;
}

}  // namespace tarvo::platform
