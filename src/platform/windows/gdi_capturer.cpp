#include "platform/windows/gdi_capturer.hpp"

#include <cstddef>

namespace tarvo::platform::windows {
namespace {

// The fourth byte of a 32-bit DIB carries no colour, and BitBlt leaves whatever it likes there.
constexpr std::uint8_t kFourthByte = 0xFF;

// A cursor of another process cannot be read or drawn on every system (Wine refuses both): the
// arrow stands in for it, with the arrow's hotspot.
struct CursorToDraw {
    HCURSOR cursor = nullptr;
    POINT hotspot{};
};

std::optional<CursorToDraw> cursor_with_hotspot(HCURSOR cursor) {
    ICONINFO info{};
    if (!::GetIconInfo(cursor, &info)) return std::nullopt;
    // GetIconInfo makes both bitmaps for the caller.
    const Bitmap mask(info.hbmMask), colour(info.hbmColor);
    return CursorToDraw{cursor, POINT{static_cast<LONG>(info.xHotspot), static_cast<LONG>(info.yHotspot)}};
}

}  // namespace

std::unique_ptr<GdiCapturer> GdiCapturer::create(const DesktopRect& rect) {
    if (rect.width == 0 || rect.height == 0 || rect.width > 0x7FFF'FFFF || rect.height > 0x7FFF'FFFF)
        return nullptr;
    std::unique_ptr<GdiCapturer> capturer(new GdiCapturer());
    capturer->rect_ = rect;
    capturer->screen_dc_.reset(::GetDC(nullptr));
    if (!usable_handle(capturer->screen_dc_.get())) {
        capturer->screen_dc_.release();
        return nullptr;
    }
    capturer->mem_dc_.reset(::CreateCompatibleDC(capturer->screen_dc_.get()));
    if (capturer->mem_dc_ == nullptr) return nullptr;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(rect.width);
    info.bmiHeader.biHeight = -static_cast<LONG>(rect.height);  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    capturer->dib_.reset(
        ::CreateDIBSection(capturer->mem_dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!usable_handle(capturer->dib_.get()) || bits == nullptr) {
        if (capturer->dib_.get() == INVALID_HANDLE_VALUE) capturer->dib_.release();
        return nullptr;
    }
    capturer->bits_ = static_cast<std::uint8_t*>(bits);
    capturer->selected_.emplace(capturer->mem_dc_.get(), capturer->dib_.get());
    return capturer;
}

std::optional<std::span<const std::uint8_t>> GdiCapturer::grab() {
    const int width = static_cast<int>(rect_.width);
    const int height = static_cast<int>(rect_.height);
    if (!::BitBlt(mem_dc_.get(), 0, 0, width, height, screen_dc_.get(), rect_.x, rect_.y, SRCCOPY))
        return std::nullopt;
    draw_cursor();
    ::GdiFlush();
    const std::size_t size = std::size_t{rect_.width} * rect_.height * 4;
    for (std::size_t i = 3; i < size; i += 4) bits_[i] = kFourthByte;
    return std::span<const std::uint8_t>(bits_, size);
}

void GdiCapturer::draw_cursor() {
    CURSORINFO info{};
    info.cbSize = sizeof(info);
    if (!::GetCursorInfo(&info) || info.flags != CURSOR_SHOWING || info.hCursor == nullptr) return;
    // Reading a cursor's hotspot makes and frees two bitmaps: done once per cursor shown, not per grab.
    if (info.hCursor != cursor_seen_) {
        cursor_seen_ = info.hCursor;
        auto cursor = cursor_with_hotspot(info.hCursor);
        if (!cursor) cursor = cursor_with_hotspot(::LoadCursorW(nullptr, IDC_ARROW));
        cursor_drawn_ = cursor ? std::optional(CursorHotspot{cursor->cursor, cursor->hotspot}) : std::nullopt;
    }
    if (!cursor_drawn_) return;
    const auto* cursor = &*cursor_drawn_;
    // 32-bit arithmetic as the desktop's coordinates are; a cursor off the monitor falls outside.
    const int left = info.ptScreenPos.x - rect_.x - cursor->hotspot.x;
    const int top = info.ptScreenPos.y - rect_.y - cursor->hotspot.y;
    ::DrawIconEx(mem_dc_.get(), left, top, cursor->cursor, 0, 0, 0, nullptr, DI_NORMAL);
}

}  // namespace tarvo::platform::windows

namespace tarvo::platform {

// The overlay is kept out of the capture by the system, so `footprint` is not needed (see
// gdi_capturer.hpp).
std::unique_ptr<ScreenCapturer> create_screen_capturer(const DesktopRect& rect,
                                                       std::shared_ptr<const OverlayFootprint>) {
    return windows::GdiCapturer::create(rect);
}

}  // namespace tarvo::platform
