// Input synthesis with XTest, on a display connection of its own.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/input.hpp"
#include "platform/linux/x11_handles.hpp"
#include "platform/linux/x_connect.hpp"
#include "platform/linux/xtest_input_keys.hpp"
#include "platform/linux/xtest_input_translate.hpp"
#include "platform/linux/xtest_input_typing.hpp"

namespace tarvo::platform {

namespace {

constexpr unsigned int kWheelUp = 4;
constexpr unsigned int kWheelDown = 5;
constexpr unsigned int kWheelLeft = 6;
constexpr unsigned int kWheelRight = 7;

class XTestInputBackend final : public InputBackend {
public:
    VirtualDesktop virtual_desktop() override {
        std::lock_guard lock(mutex_);
        return connect() ? read_virtual_desktop() : VirtualDesktop{};
    }

    std::uint16_t scan_code(std::uint16_t vk) override { return xtest::set1_scan_code(vk); }

    void send_input(std::span<const InputRecord> records) override {
        std::lock_guard lock(mutex_);
        if (!connect()) return;
        const auto now = std::chrono::steady_clock::now();
        typer_->restore_if_idle(now);
        typer_->keyboard_changed();  // a layout switch or a lock key since the last batch
        std::optional<VirtualDesktop> desktop;
        for (const InputRecord& record : records) {
            if (const auto* mouse = std::get_if<MouseInput>(&record)) {
                if ((mouse->flags & mouse_flags::move) && !desktop) desktop = read_virtual_desktop();
                send_mouse(*mouse, desktop);
            } else {
                send_key(std::get<KeyboardInput>(record), now);
            }
        }
        XSync(display_.get(), False);
        discard_events();
    }

private:
    // Every client receives keyboard-mapping notifications, our own remapping included; nothing
    // else reads this connection, so they would pile up for the whole session.
    void discard_events() {
        Display* d = display_.get();
        while (XEventsQueued(d, QueuedAlready) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
        }
    }

    bool connect() {
        if (display_) return true;
        x11::DisplayPtr display(x11::open_display());
        if (!display) return false;
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display.get(), &event_base, &error_base, &major, &minor)) return false;
        display_ = std::move(display);
        typer_.emplace(display_.get());
        keyboard_.emplace(display_.get(), [this](KeyCode keycode) { return typer_->lends(keycode); });
        return true;
    }

    VirtualDesktop read_virtual_desktop() {
        Window root = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry(display_.get(), DefaultRootWindow(display_.get()), &root, &x, &y, &width, &height,
                     &border, &depth);
        return {0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    }

    void send_mouse(const MouseInput& input, const std::optional<VirtualDesktop>& desktop) {
        Display* d = display_.get();
        if (input.flags & mouse_flags::move) {
            if (input.flags & mouse_flags::absolute) {
                const int x = xtest::desktop_pixel(input.dx, desktop->x, desktop->width);
                const int y = xtest::desktop_pixel(input.dy, desktop->y, desktop->height);
                XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
            } else {
                XTestFakeRelativeMotionEvent(d, input.dx, input.dy, CurrentTime);
            }
        }
        const struct {
            std::uint32_t flag;
            unsigned int button;
            bool down;
        } buttons[] = {
            {mouse_flags::left_down, 1, true},   {mouse_flags::left_up, 1, false},
            {mouse_flags::right_down, 3, true},  {mouse_flags::right_up, 3, false},
            {mouse_flags::middle_down, 2, true}, {mouse_flags::middle_up, 2, false},
        };
        for (const auto& b : buttons) {
            if (input.flags & b.flag) XTestFakeButtonEvent(d, b.button, b.down ? True : False, CurrentTime);
        }
        if (input.flags & mouse_flags::wheel) {
            click(vertical_wheel_.add(input.mouse_data), kWheelUp, kWheelDown);
        } else if (input.flags & mouse_flags::hwheel) {
            click(horizontal_wheel_.add(input.mouse_data), kWheelRight, kWheelLeft);
        }
    }

    // Positive clicks on `positive`, negative ones on `negative`.
    void click(std::int32_t clicks, unsigned int positive, unsigned int negative) {
        const unsigned int button = clicks > 0 ? positive : negative;
        for (std::int32_t i = 0; i < (clicks > 0 ? clicks : -clicks); ++i) {
            XTestFakeButtonEvent(display_.get(), button, True, CurrentTime);
            XTestFakeButtonEvent(display_.get(), button, False, CurrentTime);
        }
    }

    void send_key(const KeyboardInput& input, std::chrono::steady_clock::time_point now) {
        if (input.flags & key_flags::unicode) {
            // A character is pressed and released at its down record; its up record has nothing left to do.
            if (input.flags & key_flags::key_up) return;
            const auto code_point = text_joiner_.add(input.scan);
            if (!code_point) return;
            if (const KeySym keysym = xtest::keysym_for_code_point(*code_point)) typer_->type(keysym, now);
            return;
        }
        if (input.flags & key_flags::key_up) {
            keyboard_->release(input.vk);
        } else {
            keyboard_->press(input.vk);
        }
        typer_->keyboard_changed();
    }

    std::mutex mutex_;
    x11::DisplayPtr display_;
    std::optional<xtest::UnicodeTyper> typer_;
    std::optional<xtest::VirtualKeyboard> keyboard_;
    xtest::WheelClicks vertical_wheel_;
    xtest::WheelClicks horizontal_wheel_;
    xtest::Utf16Joiner text_joiner_;
};

}  // namespace

InputBackend& system_input_backend() {
    // Never destroyed: detached threads may inject while the process exits.
    static auto* backend = new XTestInputBackend();
    return *backend;
}

}  // namespace tarvo::platform
