#include "win32_gui_probe.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tarvo::test::win32 {

using namespace std::chrono_literals;

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                std::chrono::milliseconds poll) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(poll);
    }
}

Rgb ScreenImage::at(int x, int y) const {
    const int width = rect.right - rect.left;
    return pixels[static_cast<std::size_t>(y - rect.top) * width + (x - rect.left)];
}

int ScreenImage::count_near(const RECT& area, Rgb colour, int tolerance) const {
    int count = 0;
    for (int y = std::max(area.top, rect.top); y < std::min(area.bottom, rect.bottom); ++y) {
        for (int x = std::max(area.left, rect.left); x < std::min(area.right, rect.right); ++x) {
            const Rgb p = at(x, y);
            if (std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
                std::abs(p.b - colour.b) <= tolerance)
                ++count;
        }
    }
    return count;
}

ScreenImage grab_screen(const RECT& rect) {
    ScreenImage image;
    image.rect = rect;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = ::SelectObject(memory, dib);
    ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ::GdiFlush();
    const auto* bgrx = static_cast<const std::uint8_t*>(bits);
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = {bgrx[i * 4 + 2], bgrx[i * 4 + 1], bgrx[i * 4]};
    ::SelectObject(memory, previous);
    ::DeleteObject(dib);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return image;
}

void click_at(int x, int y) {
    ::SetCursorPos(x, y);
    INPUT inputs[2]{};
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].type = INPUT_MOUSE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, inputs, sizeof(INPUT));
}

void request_screenshot(const std::string& name) {
    const char* folder = std::getenv("TARVO_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') return;
    const std::filesystem::path request = std::filesystem::path(folder) / (name + ".request");
    const std::filesystem::path done = std::filesystem::path(folder) / (name + ".done");
    std::filesystem::remove(done);
    std::ofstream(request).put('\n');
    wait_until([&] { return std::filesystem::exists(done); }, 20s);
}

}  // namespace tarvo::test::win32
