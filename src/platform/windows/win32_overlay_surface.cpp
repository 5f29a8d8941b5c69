// The overlay with Win32: a layered, click-through, topmost tool window that never activates,
// shown through UpdateLayeredWindow from a 32-bit top-down DIB and kept out of screen captures.

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/overlay_surface.hpp"
#include "platform/pixel_damage.hpp"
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
// Rows per band when looking for what changed between two pictures.
constexpr unsigned kDamageBandRows = 32;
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
        if (shown_) shown_->valid = false;
    }

    void hide() override {
        ::ShowWindow(window_, SW_HIDE);
        if (shown_) shown_->valid = false;
    }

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
        if (!shown_ || shown_->width != width || shown_->height != height) {
            shown_ = ShownPicture::create(screen.get(), width, height);
            if (!shown_) return;
        }
        // The canvas is already premultiplied B, G, R, A, as the window takes it; rows of another
        // stride are packed first.
        std::span<const std::uint8_t> now = pixels.first(row * height);
        if (stride != row) {
            packed_.resize(row * height);
            for (std::size_t y = 0; y < height; ++y)
                std::memcpy(packed_.data() + y * row, pixels.data() + y * stride, row);
            now = packed_;
        }
        // Copying a whole monitor and showing it every time costs far more than finding what changed.
        const POINT destination{rect.x, rect.y};
        const bool moved = !shown_->valid || destination.x != shown_at_.x || destination.y != shown_at_.y;
        const std::vector<DamageRect> dirty =
            moved
                ? std::vector<DamageRect>{{0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height)}}
                : changed_bands(shown_->pixels(), now, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), kDamageBandRows);
        if (dirty.empty()) return;
        for (const DamageRect& part : dirty)
            for (std::size_t y = part.y; y < part.y + part.height; ++y)
                std::memcpy(shown_->bits + y * row + part.x * 4, now.data() + y * row + part.x * 4,
                            std::size_t{part.width} * 4);
        ::GdiFlush();
        // The whole window from the kept bitmap: Wine paints a dirty rectangle (prcDirty) over
        // what the window showed instead of replacing it, so a cleared stroke would stay.
        POINT at = destination;
        SIZE size{static_cast<LONG>(width), static_cast<LONG>(height)};
        POINT source{0, 0};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        const bool shown = ::UpdateLayeredWindow(window_, screen.get(), &at, &size, shown_->dc.get(), &source,
                                                 0, &blend, ULW_ALPHA) != 0;
        // After a failure what the window shows is unknown: the next picture goes whole.
        shown_->valid = shown;
        shown_at_ = destination;
    }

private:
    // Window and bitmap sizes are signed 32-bit values.
    static constexpr std::size_t kLargestSide = 0x7FFFFFFF;

    static int window_side(std::uint32_t side) {
        return static_cast<int>(std::min<std::uint32_t>(side, kLargestSide));
    }

    // The picture the window shows, kept in the bitmap it was shown from.
    struct ShownPicture {
        MemoryDc dc;
        GdiObject<HBITMAP> dib;
        std::optional<SelectedObject> selected;
        std::uint8_t* bits = nullptr;
        std::size_t width = 0;
        std::size_t height = 0;
        bool valid = false;  // the window shows these pixels

        std::span<const std::uint8_t> pixels() const { return {bits, width * height * 4}; }

        static std::unique_ptr<ShownPicture> create(HDC screen, std::size_t width, std::size_t height) {
            auto picture = std::make_unique<ShownPicture>();
            picture->dc.reset(::CreateCompatibleDC(screen));
            if (!picture->dc) return nullptr;
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = static_cast<LONG>(width);
            info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            void* bits = nullptr;
            picture->dib.reset(::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
            if (!windows::usable_handle(picture->dib.get()) || bits == nullptr) {
                if (picture->dib.get() == INVALID_HANDLE_VALUE) picture->dib.release();
                return nullptr;
            }
            picture->bits = static_cast<std::uint8_t*>(bits);
            picture->width = width;
            picture->height = height;
            picture->selected.emplace(picture->dc.get(), picture->dib.get());
            return picture;
        }
    };

    HWND window_;
    std::unique_ptr<ShownPicture> shown_;
    POINT shown_at_{};
    std::vector<std::uint8_t> packed_;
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
