// The client window with Win32: a fixed-size captioned window of STATIC and BUTTON controls at
// absolute pixel positions; other threads reach it only by posting WM_APP+1.

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/client_window_host.hpp"
#include "platform/windows/gdi_handles.hpp"
#include "platform/windows/wide_text.hpp"

namespace tarvo::platform {
namespace {

using windows::GdiObject;

constexpr UINT kWakeMessage = WM_APP + 1;
constexpr int kFirstButtonId = 101;
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr wchar_t kFontFace[] = L"Segoe UI";

COLORREF colorref(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The window handle that wakers post to; cleared when the window goes, so that no post can reach
// a handle that the system may have given to another window since.
struct WakeChannel {
    std::mutex mutex;
    HWND window = nullptr;
};

struct Control {
    HWND handle = nullptr;
    COLORREF text_colour = 0;
    HFONT font = nullptr;  // owned by the host's font cache
    int command_id = 0;    // buttons only
    std::function<void()> on_click;
};

class Win32ClientWindowHost final : public ClientWindowHost {
public:
    Win32ClientWindowHost(HINSTANCE instance, std::wstring class_name, const WindowDescription& description)
        : instance_(instance),
          class_name_(std::move(class_name)),
          background_brush_(::CreateSolidBrush(colorref(description.background_rgb))) {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = client_window_proc;
        window_class.hInstance = instance_;
        window_class.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
        window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        window_class.hbrBackground = background_brush_.get();
        window_class.lpszClassName = class_name_.c_str();
        registered_ = ::RegisterClassW(&window_class) != 0;

        RECT outer{0, 0, description.client_width, description.client_height};
        if (!::AdjustWindowRectEx(&outer, kWindowStyle, FALSE, 0)) {
            outer = {0, 0, description.client_width, description.client_height};
        }
        const std::wstring title = windows::to_wide(description.title);
        window_ = ::CreateWindowExW(0, class_name_.c_str(), title.c_str(), kWindowStyle, CW_USEDEFAULT,
                                    CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top,
                                    nullptr, nullptr, instance_, this);
        std::lock_guard lock(wake_->mutex);
        wake_->window = window_;
    }

    ~Win32ClientWindowHost() override {
        if (window_ != nullptr) {
            // Unhooked first: a window destroyed here must not leave a quit message behind.
            ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            ::DestroyWindow(window_);
        }
        forget_window();
        if (registered_) ::UnregisterClassW(class_name_.c_str(), instance_);
    }

    bool made() const { return window_ != nullptr; }

    ControlId add_control(const ControlDescription& description, std::function<void()> on_click) override {
        Control control;
        const bool button = description.kind == ControlDescription::Kind::Button;
        // SS_NOPREFIX: a file name with '&' in the status line is shown as it is; SS_EDITCONTROL: a
        // word too long for a line is broken, as text_height measures it.
        const DWORD extra = button ? WS_TABSTOP : SS_CENTER | SS_NOPREFIX | SS_EDITCONTROL;
        if (button) {
            control.command_id = kFirstButtonId + buttons_made_++;
            control.on_click = std::move(on_click);
        }
        control.text_colour = colorref(description.text_rgb);
        control.font = font(description.font_height, description.font_weight);
        if (window_ != nullptr) {
            const std::wstring text = windows::to_wide(description.text);
            control.handle = ::CreateWindowExW(
                0, button ? L"BUTTON" : L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | extra, description.x,
                description.y, description.width, description.height, window_,
                reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.command_id)), instance_, nullptr);
            if (control.handle != nullptr) {
                ::SendMessageW(control.handle, WM_SETFONT, reinterpret_cast<WPARAM>(control.font), TRUE);
            }
        }
        controls_.push_back(std::move(control));
        return controls_.size() - 1;
    }

    void set_text(ControlId control, const std::string& text) override {
        if (control >= controls_.size() || controls_[control].handle == nullptr) return;
        ::SetWindowTextW(controls_[control].handle, windows::to_wide(text).c_str());
    }

    void set_enabled(ControlId control, bool enabled) override {
        if (control >= controls_.size() || controls_[control].handle == nullptr) return;
        ::EnableWindow(controls_[control].handle, enabled ? TRUE : FALSE);
    }

    // As the static control breaks its text: centred, at words, no prefix characters.
    int text_height(ControlId control) override {
        if (control >= controls_.size() || controls_[control].handle == nullptr) return 0;
        const HWND handle = controls_[control].handle;
        RECT bounds{};
        ::GetClientRect(handle, &bounds);
        const int length = ::GetWindowTextLengthW(handle);
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        ::GetWindowTextW(handle, text.data(), length + 1);
        text.resize(static_cast<std::size_t>(length));
        const HDC dc = ::GetDC(handle);
        if (dc == nullptr) return 0;
        const HGDIOBJ previous = ::SelectObject(dc, controls_[control].font);
        RECT measured{0, 0, bounds.right - bounds.left, 0};
        ::DrawTextW(dc, text.c_str(), length, &measured,
                    DT_CALCRECT | DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
        ::SelectObject(dc, previous);
        ::ReleaseDC(handle, dc);
        return measured.bottom - measured.top;
    }

    void move_control(ControlId control, int x, int y, int width, int height) override {
        if (control >= controls_.size() || controls_[control].handle == nullptr) return;
        ::SetWindowPos(controls_[control].handle, nullptr, x, y, width, height,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void set_client_size(int width, int height) override {
        if (window_ == nullptr) return;
        RECT outer{0, 0, width, height};
        if (!::AdjustWindowRectEx(&outer, kWindowStyle, FALSE, 0)) outer = {0, 0, width, height};
        ::SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    std::function<void()> make_waker(std::function<void()> on_wake) override {
        const WPARAM index = wake_handlers_.size();
        wake_handlers_.push_back(std::move(on_wake));
        return [channel = wake_, index] {
            std::lock_guard lock(channel->mutex);
            if (channel->window != nullptr) ::PostMessageW(channel->window, kWakeMessage, index, 0);
        };
    }

    void run() override {
        if (window_ == nullptr) return;
        ::ShowWindow(window_, SW_SHOW);
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }

private:
    static LRESULT CALLBACK client_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32ClientWindowHost*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
        switch (message) {
            case WM_CLOSE:
                // Off the screen at once: hiding or destroying a shown window makes Wine wait 2 s for
                // a window manager where there is none; an empty region takes a millisecond. The
                // window itself goes with the host.
                ::SetWindowRgn(window, ::CreateRectRgn(0, 0, 0, 0), TRUE);
                ::PostQuitMessage(0);
                return 0;
            case WM_DESTROY:
                self->forget_window();
                ::PostQuitMessage(0);
                return 0;
            case WM_COMMAND:
                self->command(LOWORD(wparam));
                return 0;
            case WM_CTLCOLORSTATIC:
                return self->static_colours(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
            case kWakeMessage:
                if (wparam < self->wake_handlers_.size() && self->wake_handlers_[wparam])
                    self->wake_handlers_[wparam]();
                return 0;
            default:
                return ::DefWindowProcW(window, message, wparam, lparam);
        }
    }

    void command(int id) {
        for (const Control& control : controls_) {
            if (control.command_id != 0 && control.command_id == id) {
                if (control.on_click) control.on_click();
                return;
            }
        }
    }

    LRESULT static_colours(HDC dc, HWND control_window) {
        ::SetBkMode(dc, TRANSPARENT);
        for (const Control& control : controls_) {
            if (control.handle == control_window) ::SetTextColor(dc, control.text_colour);
        }
        return reinterpret_cast<LRESULT>(background_brush_.get());
    }

    // One font per height and weight, kept as long as the window.
    HFONT font(int height, int weight) {
        auto& slot = fonts_[{height, weight}];
        if (!slot) {
            slot.reset(::CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                     DEFAULT_PITCH | FF_DONTCARE, kFontFace));
        }
        return slot.get();
    }

    void forget_window() {
        {
            std::lock_guard lock(wake_->mutex);
            wake_->window = nullptr;
        }
        window_ = nullptr;
        for (Control& control : controls_) control.handle = nullptr;
    }

    HINSTANCE instance_;
    std::wstring class_name_;
    GdiObject<HBRUSH> background_brush_;
    bool registered_ = false;
    HWND window_ = nullptr;
    std::map<std::pair<int, int>, GdiObject<HFONT>> fonts_;
    std::vector<Control> controls_;
    int buttons_made_ = 0;
    std::vector<std::function<void()>> wake_handlers_;
    std::shared_ptr<WakeChannel> wake_ = std::make_shared<WakeChannel>();
};

}  // namespace

std::unique_ptr<ClientWindowHost> create_client_window_host(const WindowDescription& description) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    if (instance == nullptr) return nullptr;
    auto host = std::make_unique<Win32ClientWindowHost>(instance, windows::to_wide(description.window_class),
                                                        description);
    if (!host->made()) return nullptr;
    return host;
}

}  // namespace tarvo::platform
