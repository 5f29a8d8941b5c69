#pragma once

// Wakes the client window from any thread so that it shows the new status text and button
// states. A no-op while no window is registered.

#include <functional>

namespace tarvo::client {

// Called by the window when it is up (with a thread-safe waker) and when it goes (with nothing).
void register_client_window_waker(std::function<void()> waker);

void wake_client_window();

}  // namespace tarvo::client
