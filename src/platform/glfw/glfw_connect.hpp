#pragma once

// What GLFW's start holds while it opens its connection to the display: on X, the lock that every
// connection opening of the process goes through (two openings at once can hang each other); on
// Windows nothing, as there is no such connection.

#include <mutex>

namespace tarvo::platform {

std::unique_lock<std::mutex> hold_display_connect_lock();

}  // namespace tarvo::platform
