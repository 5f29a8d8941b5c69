#pragma once

#include <memory>

#include "client/overlay/overlay_queue.hpp"

namespace tarvo::client {

// Creates the overlay queue and starts the overlay thread (detached) with its receiving end.
std::shared_ptr<OverlaySender> spawn_overlay();

// Owns the overlay window and everything drawn on it. Returns when no window can be made or
// when every sender is gone.
void overlay_thread(OverlayReceiver receiver);

}  // namespace tarvo::client
