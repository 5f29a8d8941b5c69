#pragma once

// A native window that hosts the immediate-mode GUI toolkit (Dear ImGui): it owns the window, the
// renderer and the toolkit's context, calls the application once per frame on the thread that ran
// run_gui_window, and sleeps until input arrives, a repaint is requested or the shortest requested
// delay has passed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include <imgui.h>

#include "platform/gui_input.hpp"

namespace tarvo::platform {

// Thread-safe: any thread may ask the window to draw a frame as soon as possible. Asking after
// the window has closed does nothing.
class RepaintHandle {
public:
    virtual ~RepaintHandle() = default;
    virtual void request_repaint() = 0;
};

// Fonts of the text styles; a null font is the toolkit's default font. `scale` is what the window's
// monitor asks for (its DPI over 96): the fonts are made at their size times it, and layout sizes
// given in points are multiplied by it.
struct GuiFonts {
    ImFont* body = nullptr;
    ImFont* small = nullptr;
    ImFont* heading = nullptr;
    ImFont* size16 = nullptr;
    ImFont* size18 = nullptr;
    float scale = 1.0f;
};

// What the application may ask of its host during a frame; used on the window's thread only,
// except for the repaint handle.
class GuiContext {
public:
    virtual ~GuiContext() = default;

    virtual std::shared_ptr<RepaintHandle> repaint_handle() = 0;
    // Draw another frame after `delay` at the latest; the shortest request of a frame wins.
    virtual void request_repaint_after(std::chrono::milliseconds delay) = 0;

    // This frame's input, copied.
    virtual GuiInput input() = 0;

    virtual const GuiFonts& fonts() = 0;

    // RGBA textures, 4 bytes per pixel, rows top to bottom, linear filtering, clamped edges, no
    // mipmaps. `rgba` holds width x height x 4 bytes.
    virtual ImTextureID create_texture(const std::string& name, std::uint32_t width, std::uint32_t height,
                                       std::span<const std::uint8_t> rgba) = 0;
    virtual void update_texture(ImTextureID texture, std::uint32_t width, std::uint32_t height,
                                std::span<const std::uint8_t> rgba) = 0;
    // Only rows [first_row, first_row + rows) of the width x height image in `rgba` differ from the
    // texture; a texture of another size takes the whole image.
    virtual void update_texture_rows(ImTextureID texture, std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> rgba, std::uint32_t first_row,
                                     std::uint32_t rows) {
        (void)first_row;
        (void)rows;
        update_texture(texture, width, height, rgba);
    }
    virtual void free_texture(ImTextureID texture) = 0;

    // The whole texture drawn over [min, max) as an opaque picture (its alpha not blended);
    // `one_to_one` when each texture pixel lands on one window pixel, so nothing is filtered.
    virtual void add_opaque_image(ImDrawList& list, ImTextureID texture, ImVec2 min, ImVec2 max,
                                  bool one_to_one) {
        (void)one_to_one;
        list.AddImage(texture, min, max);
    }
};

// Sole owner of one texture of a GuiContext, freed there when reset or destroyed. The context
// must outlive it.
class GuiTexture {
public:
    GuiTexture() = default;
    GuiTexture(GuiContext& context, ImTextureID id) : context_(&context), id_(id) {}
    GuiTexture(GuiTexture&& other) noexcept
        : context_(std::exchange(other.context_, nullptr)), id_(std::exchange(other.id_, ImTextureID{})) {}
    GuiTexture& operator=(GuiTexture&& other) noexcept {
        if (this != &other) {
            reset();
            context_ = std::exchange(other.context_, nullptr);
            id_ = std::exchange(other.id_, ImTextureID{});
        }
        return *this;
    }
    GuiTexture(const GuiTexture&) = delete;
    GuiTexture& operator=(const GuiTexture&) = delete;
    ~GuiTexture() { reset(); }

    void reset() {
        if (context_ != nullptr) context_->free_texture(id_);
        context_ = nullptr;
        id_ = ImTextureID{};
    }
    explicit operator bool() const { return context_ != nullptr; }
    ImTextureID operator*() const { return id_; }

private:
    GuiContext* context_ = nullptr;
    ImTextureID id_{};
};

class GuiApp {
public:
    virtual ~GuiApp() = default;
    virtual void update(GuiContext& context) = 0;
};

struct GuiWindowOptions {
    std::string app_name;  // the window's class for the desktop
    std::string title;
    int width = 800;  // inner size in logical points
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool accept_dropped_files = false;
};

using GuiAppFactory = std::function<std::unique_ptr<GuiApp>(GuiContext&)>;

// Runs the window until it is closed. False when it could not be opened.
bool run_gui_window(const GuiWindowOptions& options, const GuiAppFactory& create_app);

}  // namespace tarvo::platform
