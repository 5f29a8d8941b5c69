#pragma once

// A top-level Win32 window of the test's own: painted in known colours, and recording the keys and
// characters it receives.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace tarvo::test {

class Win32TestWindow {
public:
    // Left half red, right half blue, a green band over the top quarter.
    Win32TestWindow(int x, int y, int width, int height);
    Win32TestWindow(const Win32TestWindow&) = delete;
    Win32TestWindow& operator=(const Win32TestWindow&) = delete;
    ~Win32TestWindow();

    HWND handle() const { return window_; }
    // The colour painted at a point of the window's client area, as 0x00RRGGBB.
    std::uint32_t painted_colour(int x, int y) const;

    // Pumps this thread's messages until `done` holds or `limit` passes; true when it held.
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

    std::vector<WPARAM> key_downs;
    std::vector<WPARAM> key_ups;
    std::vector<wchar_t> chars;

    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    void paint(HDC dc) const;

    HWND window_ = nullptr;
    int width_, height_;
};

}  // namespace tarvo::test
