#pragma once

// The client's small native window: fixed size, one background colour, labels and push buttons
// at absolute positions. Only the thread that created the host may call it, except through the
// function that make_waker returns.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarvo::platform {

struct ControlDescription {
    enum class Kind { Label, Button };
    Kind kind = Kind::Label;
    std::string text;                         // UTF-8
    int x = 0, y = 0, width = 0, height = 0;  // pixels of the client area
    int font_height = 12;                     // pixels
    int font_weight = 400;                    // 400 regular, 700 bold
    std::uint32_t text_rgb = 0;               // labels only; buttons keep the toolkit's look
};

struct WindowDescription {
    std::string title;
    std::string window_class;  // the window system's class name for the window
    int client_width = 0;
    int client_height = 0;
    std::uint32_t background_rgb = 0xFFFFFF;
};

class ClientWindowHost {
public:
    using ControlId = std::size_t;

    virtual ~ClientWindowHost() = default;

    // Controls are created in call order; a button calls on_click on the window's thread.
    virtual ControlId add_control(const ControlDescription& description, std::function<void()> on_click) = 0;
    virtual void set_text(ControlId control, const std::string& text) = 0;
    virtual void set_enabled(ControlId control, bool enabled) = 0;

    // The height a label needs to show its whole text, wrapped at its present width.
    virtual int text_height(ControlId control) = 0;
    virtual void move_control(ControlId control, int x, int y, int width, int height) = 0;
    virtual void set_client_size(int width, int height) = 0;

    // A function callable from any thread that makes `on_wake` run soon on the window's thread.
    // It stays safe to call after the window is gone (it then does nothing).
    virtual std::function<void()> make_waker(std::function<void()> on_wake) = 0;

    // Shows the window and runs its event loop until the user closes it.
    virtual void run() = 0;
};

// Nothing when the window cannot be made (no display).
std::unique_ptr<ClientWindowHost> create_client_window_host(const WindowDescription& description);

// Dots per inch of the display as its desktop settings give it (X: the Xft.dpi resource); 96
// when it is not set or there is no display.
unsigned system_dpi();

}  // namespace tarvo::platform
