#pragma once

// One owner per kind of GDI handle.

#include <windows.h>

#include <memory>
#include <type_traits>

namespace tarvo::platform::windows {

// The screen's device context, given back with ReleaseDC(NULL, ...).
struct ScreenDcRelease {
    void operator()(HDC dc) const { ::ReleaseDC(nullptr, dc); }
};
using ScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDcRelease>;

// A memory device context made with CreateCompatibleDC.
struct MemoryDcDelete {
    void operator()(HDC dc) const { ::DeleteDC(dc); }
};
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcDelete>;

// A GDI object given back with DeleteObject: a bitmap (DIB section, or one that GetIconInfo made),
// a font, a brush.
struct GdiObjectDelete {
    void operator()(HGDIOBJ object) const { ::DeleteObject(object); }
};
template <typename Handle>
using GdiObject = std::unique_ptr<std::remove_pointer_t<Handle>, GdiObjectDelete>;
using Bitmap = GdiObject<HBITMAP>;

// Puts the previous object back into a device context before the context or the selected object
// goes away.
class SelectedObject {
public:
    SelectedObject() = default;
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(::SelectObject(dc, object)) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() {
        if (dc_ != nullptr && old_ != nullptr && old_ != HGDI_ERROR) ::SelectObject(dc_, old_);
    }

private:
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// A null or all-ones handle: both mean failure for GetDC and CreateDIBSection.
inline bool usable_handle(const void* handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace tarvo::platform::windows
