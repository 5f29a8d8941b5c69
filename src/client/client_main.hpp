#pragma once

#include <string>

namespace tarvo::client {

// The client role: the overlay, the shared record, the connection to `server_url` and the
// window on the calling thread; ends the process when the window closes (exit code 0), or at once
// with exit code 1 and a message when the window cannot be made.
[[noreturn]] void client_main(std::string server_url);

}  // namespace tarvo::client
