#include "platform/windows/win32_clipboard_window.hpp"

#include <future>
#include <thread>

namespace tarvo::platform::windows {
namespace {

constexpr wchar_t kClassName[] = L"TarvoClipboardOwner";

HWND create_window() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = ::DefWindowProcW;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = kClassName;
    if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
    return ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, window_class.hInstance,
                             nullptr);
}

HWND start_owner_thread() {
    std::promise<HWND> created;
    std::future<HWND> window = created.get_future();
    try {
        // Never joined: the window lives as long as the process.
        std::thread([created = std::move(created)]() mutable {
            HWND hwnd = create_window();
            created.set_value(hwnd);
            if (!hwnd) return;
            MSG message;
            while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    return window.get();
}

}  // namespace

HWND clipboard_owner_window() {
    static const HWND window = start_owner_thread();
    return window;
}

}  // namespace tarvo::platform::windows
