#include "platform/linux/x_connect.hpp"

namespace tarvo::platform::x11 {
namespace {

std::mutex& connect_mutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

xcb_connection_t* connect_xcb(int* screen) {
    std::lock_guard lock(connect_mutex());
    return xcb_connect(nullptr, screen);
}

Display* open_display(const char* name) {
    std::lock_guard lock(connect_mutex());
    return XOpenDisplay(name);
}

std::unique_lock<std::mutex> hold_connect_lock() {
    return std::unique_lock(connect_mutex());
}

}  // namespace tarvo::platform::x11
