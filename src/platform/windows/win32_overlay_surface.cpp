// The overlay with Win32: a layered, click-through, topmost tool window that never activates,
// shown through UpdateLayeredWindow from a 32-bit top-down DIB and kept out of screen captures.

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/overlay_surface.hpp"
#include "platform/windows/gdi_handles.hpp"

#ifndef WDA_EXCLUDEFROMCAPTURE
#define WDA_EXCLUDEFROMCAPTURE 0x00000011
#endif

namespace tarvo::platform {
namespace {

using windows::GdiObject;
using windows::MemoryDc;
using windows::ScreenDc;
using windows::SelectedObject;

constexpr wchar_t kClassName[] = L"TarvoOverlay";
constexpr DWORD kExtendedStyle =
    WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

LRESULT CALLBACK overlay_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCHITTEST) return HTTRANSPARENT;
    return ::DefWindowProcW(window, message, wparam, lparam);
}

class Win32OverlaySurface final : public OverlaySurface {
public:
    explicit Win32OverlaySurface(HWND window) : window_(window) {}
    ~Win32OverlaySurface() override { ::DestroyWindow(window_); }

    void pump() override {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }

    void place(const DesktopRect& rect) override {
        ::SetWindowPos(window_, HWND_TOPMOST, rect.x, rect.y, window_side(rect.width),
                       window_side(rect.height), SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }

    void hide() override { ::ShowWindow(window_, SW_HIDE); }

    void present(const DesktopRect& rect, std::span<const std::uint8_t> pixels, std::size_t stride) override {
        const std::size_t width = rect.width;
        const std::size_t height = rect.height;
        const std::size_t row = width * 4;
        if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide || stride < row ||
            pixels.size() / stride < height) {
            return;
        }
        const ScreenDc screen(::GetDC(nullptr));
        if (screen.get() == nullptr) return;
        const MemoryDc memory(::CreateCompatibleDC(screen.get()));
        if (!memory) return;

        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = static_cast<LONG>(width);
        info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        const GdiObject<HBITMAP> dib(
            ::CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!dib || bits == nullptr) return;
        {
            const SelectedObject selected(memory.get(), dib.get());
            // The canvas is already premultiplied B, G, R, A: rows are copied as they are.
            auto* target = static_cast<std::uint8_t*>(bits);
            for (std::size_t y = 0; y < height; ++y) {
                std::memcpy(target + y * row, pixels.data() + y * stride, row);
            }
            POINT destination{rect.x, rect.y};
            SIZE size{static_cast<LONG>(width), static_cast<LONG>(height)};
            POINT source{0, 0};
            BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            ::UpdateLayeredWindow(window_, screen.get(), &destination, &size, memory.get(), &source, 0,
                                  &blend, ULW_ALPHA);
        }
    }

private:
    // Window and bitmap sizes are signed 32-bit values.
    static constexpr std::size_t kLargestSide = 0x7FFFFFFF;

    static int window_side(std::uint32_t side) {
        return static_cast<int>(std::min<std::uint32_t>(side, kLargestSide));
    }

    HWND window_;
};

}  // namespace

std::unique_ptr<OverlaySurface> create_overlay_surface() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    if (instance == nullptr) return nullptr;
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = overlay_window_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = kClassName;
    ::RegisterClassW(&window_class);  // already registered by an earlier overlay: fine
    const HWND window = ::CreateWindowExW(kExtendedStyle, kClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr,
                                          nullptr, instance, nullptr);
    if (window == nullptr) return nullptr;
    // Fails where the system cannot exclude windows from captures (older systems, Wine): the
    // overlay then works without it.
    ::SetWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE);
    return std::make_unique<Win32OverlaySurface>(window);
}

}  // namespace tarvo::platform
