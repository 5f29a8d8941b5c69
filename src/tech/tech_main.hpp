#pragma once

#include <cstdint>
#include <string>

namespace tarvo::tech {

// The technician role: its shared state, the local server and clipboard threads, the received-files
// folder, then the window on the calling thread. The process's exit code: 0 once the window has
// closed, 1 (after a message) when it could not be opened.
int run_technician(std::uint16_t port, std::string display_name);

}  // namespace tarvo::tech
