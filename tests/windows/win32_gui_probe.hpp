#pragma once

// What the Windows GUI tests look at and do as a person would: wait for a window, read the
// screen's pixels, click with the real input path, and ask the runner for a screenshot.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvo::test::win32 {

// Polls `done` every `poll`, pumping this thread's messages, until it holds or `limit` passes.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                std::chrono::milliseconds poll = std::chrono::milliseconds(20));

struct Rgb {
    std::uint8_t r, g, b;
};

// The screen's pixels in `rect` (screen coordinates), row by row.
struct ScreenImage {
    RECT rect{};
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const;  // screen coordinates inside rect
    int count_near(const RECT& area, Rgb colour, int tolerance) const;
};
ScreenImage grab_screen(const RECT& rect);

// Moves the pointer there and presses and releases the left button through SendInput.
void click_at(int x, int y);

// The runner script (run_gui_test.sh) takes a screenshot of the X display into its artefact
// folder as `name`.png; without the runner this does nothing.
void request_screenshot(const std::string& name);

}  // namespace tarvo::test::win32
