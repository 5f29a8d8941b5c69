#pragma once

#include "client/client_shared.hpp"

namespace tarvo::client {

// Runs the client window and its event loop on the calling thread; returns when the user has
// closed it, or at once when it cannot be made.
void run_client_window(ClientSharedPtr shared);

}  // namespace tarvo::client
