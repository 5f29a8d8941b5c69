/*
 * Runs the overlay on a detached thread: pump the surface, wait for commands, let OverlayState
 * apply and draw them. The loop ends once the sender is destroyed and the queue drained, and the
 * future handed out by spawn_overlay then becomes ready.
 */
#include "client/overlay/overlay_thread.hpp"

#include <chrono>
#include <utility>

#include "client/overlay/overlay_state.hpp"
#include "detached_thread.hpp"
#include "platform/overlay_footprint.hpp"
#include "platform/overlay_surface.hpp"

namespace tarvo::client {

using namespace std::chrono_literals;

OverlayThread spawn_overlay() {
    OverlayQueue queue = make_overlay_queue();
    std::promise<void> ended;
    OverlayThread started{std::move(queue.sender), ended.get_future()};
    spawn_detached([receiver = std::move(queue.receiver), ended = std::move(ended)]() mutable {
        overlay_thread(std::move(receiver));
        ended.set_value();
    });
    return started;
}

void overlay_thread(OverlayReceiver receiver) {
    const std::unique_ptr<platform::OverlaySurface> surface = platform::create_overlay_surface();
    if (!surface) return;
    OverlayState state(*surface, {}, platform::overlay_footprint());
    for (;;) {
        surface->pump();
        // The timeout also bounds the gap between pumps; 33 ms redraws a fade about 30 times a
        // second.
        auto batch = receiver.receive_batch(state.has_fading_shape() ? 33ms : 150ms);
        if (!batch) return;
        state.run_pass(std::move(*batch));
    }
}

}  // namespace tarvo::client
