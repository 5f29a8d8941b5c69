// A coloured window on the Wine desktop for the session tests: it stays open for a bounded time and
// writes each click (screen coordinates) and each character it receives to stdout, one a line.
//   session_input_probe X Y WIDTH HEIGHT

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "win32_test_window.hpp"

namespace {

WNDPROC g_inner = nullptr;  // the test window's own procedure, which paints and records keys

LRESULT CALLBACK reporting_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) {
        POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        ::ClientToScreen(window, &at);
        std::printf("click %d %d %d\n", message == WM_LBUTTONDOWN ? 1 : 3, static_cast<int>(at.x),
                    static_cast<int>(at.y));
        std::fflush(stdout);
    } else if (message == WM_CHAR) {
        std::printf("char %04x\n", static_cast<unsigned>(wparam));
        std::fflush(stdout);
    }
    return ::CallWindowProcW(g_inner, window, message, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: session_input_probe X Y WIDTH HEIGHT\n");
        return 2;
    }
    tarvo::test::Win32TestWindow window(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
                                        std::atoi(argv[4]));
    if (window.handle() == nullptr) return 1;
    g_inner = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window.handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&reporting_proc)));
    std::printf("ready\n");
    std::fflush(stdout);
    // Ended by the test; the bound keeps a forgotten probe from outliving the run.
    window.pump_until([] { return false; }, std::chrono::minutes(5));
    return 0;
}
