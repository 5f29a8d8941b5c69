#include "win32_test_window.hpp"

#include "win32_gui_probe.hpp"

namespace tarvo::test {
namespace {

constexpr wchar_t kClassName[] = L"TarvoTestWindow";
constexpr std::uint32_t kRed = 0xD02010, kBlue = 0x1030C0, kGreen = 0x20B040;

COLORREF colorref(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

void register_class() {
    static const bool registered = [] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = &Win32TestWindow::proc;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        window_class.lpszClassName = kClassName;
        return ::RegisterClassW(&window_class) != 0;
    }();
    (void)registered;
}

}  // namespace

Win32TestWindow::Win32TestWindow(int x, int y, int width, int height) : width_(width), height_(height) {
    register_class();
    window_ = ::CreateWindowExW(WS_EX_TOPMOST, kClassName, L"Tarvo test", WS_POPUP, x, y, width, height,
                                nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) return;
    ::ShowWindow(window_, SW_SHOW);
    ::SetForegroundWindow(window_);
    ::SetFocus(window_);
    ::UpdateWindow(window_);
}

Win32TestWindow::~Win32TestWindow() {
    if (window_ != nullptr) ::DestroyWindow(window_);
}

std::uint32_t Win32TestWindow::painted_colour(int x, int y) const {
    if (y < height_ / 4) return kGreen;
    return x < width_ / 2 ? kRed : kBlue;
}

void Win32TestWindow::paint(HDC dc) const {
    const auto fill = [dc](RECT rect, std::uint32_t rgb) {
        HBRUSH brush = ::CreateSolidBrush(colorref(rgb));
        ::FillRect(dc, &rect, brush);
        ::DeleteObject(brush);
    };
    fill(RECT{0, 0, width_ / 2, height_}, kRed);
    fill(RECT{width_ / 2, 0, width_, height_}, kBlue);
    fill(RECT{0, 0, width_, height_ / 4}, kGreen);
}

bool Win32TestWindow::pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return win32::wait_until(done, limit, std::chrono::milliseconds(10));
}

LRESULT CALLBACK Win32TestWindow::proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32TestWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
        switch (message) {
            case WM_PAINT: {
                PAINTSTRUCT paint{};
                HDC dc = ::BeginPaint(window, &paint);
                self->paint(dc);
                ::EndPaint(window, &paint);
                return 0;
            }
            case WM_ERASEBKGND:
                return 1;
            case WM_KEYDOWN:
                self->key_downs.push_back(wparam);
                break;
            case WM_KEYUP:
                self->key_ups.push_back(wparam);
                break;
            case WM_CHAR:
                self->chars.push_back(static_cast<wchar_t>(wparam));
                return 0;
            default:
                break;
        }
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace tarvo::test
