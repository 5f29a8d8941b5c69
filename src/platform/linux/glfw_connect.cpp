#include "platform/glfw/glfw_connect.hpp"

#include "platform/linux/x_connect.hpp"

namespace tarvo::platform {

std::unique_lock<std::mutex> hold_display_connect_lock() {
    return x11::hold_connect_lock();
}

}  // namespace tarvo::platform
