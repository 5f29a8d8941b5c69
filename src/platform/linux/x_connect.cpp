#include "platform/linux/x_connect.hpp"

#include <mutex>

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

Display* open_display() {
    std::lock_guard lock(connect_mutex());
    return XOpenDisplay(nullptr);
}

}  // namespace tarvo::platform::x11
