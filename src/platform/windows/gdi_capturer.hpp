#pragma once

// The screen read with GDI: BitBlt from the screen's device context into a top-down 32-bit DIB
// section, the cursor drawn in with DrawIconEx.
//
// The client's overlay keeps itself out of every capture (SetWindowDisplayAffinity with
// WDA_EXCLUDEFROMCAPTURE), so the overlay footprint that the interface accepts is not needed here
// and is not read.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>

#include "platform/capture.hpp"
#include "platform/windows/gdi_handles.hpp"

namespace tarvo::platform::windows {

class GdiCapturer final : public ScreenCapturer {
public:
    // Nothing when the screen's device context or the DIB section cannot be had.
    static std::unique_ptr<GdiCapturer> create(const DesktopRect& rect);

    const DesktopRect& rect() const override { return rect_; }
    std::optional<std::span<const std::uint8_t>> grab() override;

private:
    GdiCapturer() = default;
    void draw_cursor();

    DesktopRect rect_;
    // Declared in the order of making: destroyed in reverse, so the DIB is put out of the memory
    // context first, then deleted, then the memory context, then the screen's.
    ScreenDc screen_dc_;
    MemoryDc mem_dc_;
    Bitmap dib_;
    std::optional<SelectedObject> selected_;
    std::uint8_t* bits_ = nullptr;
    // The cursor last seen and what is drawn for it (itself or the arrow) with its hotspot.
    struct CursorHotspot {
        HCURSOR cursor = nullptr;
        POINT hotspot{};
    };
    HCURSOR cursor_seen_ = nullptr;
    std::optional<CursorHotspot> cursor_drawn_;
};

}  // namespace tarvo::platform::windows
