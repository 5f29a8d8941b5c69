#pragma once

#include <future>
#include <memory>

#include "client/overlay/overlay_queue.hpp"

namespace tarvo::client {

// The overlay thread's sending end and its end.
struct OverlayThread {
    std::shared_ptr<OverlaySender> sender;
    // Ready once the thread is done, its window and display connection closed. A process that
    // leaves through exit() waits for it after dropping every sender, so that the display
    // library's own teardown never runs beside the thread.
    std::future<void> ended;
};

// Creates the overlay queue and starts the overlay thread (detached) with its receiving end.
OverlayThread spawn_overlay();

// Owns the overlay window and everything drawn on it. Returns when no window can be made or
// when every sender is gone.
void overlay_thread(OverlayReceiver receiver);

}  // namespace tarvo::client
