#include "platform/glfw/glfw_connect.hpp"

namespace tarvo::platform {

// A lock that holds no mutex.
std::unique_lock<std::mutex> hold_display_connect_lock() {
    return {};
}

}  // namespace tarvo::platform
