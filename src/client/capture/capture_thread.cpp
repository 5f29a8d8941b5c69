// The capture loop wired to the real screen, the connection's outgoing queue and the steady clock.

#include <thread>

#include "client/capture/capture_loop.hpp"
#include "client/capture/monitors.hpp"
#include "platform/overlay_footprint.hpp"

namespace tarvo::client {

// Blocks until the loop ends, so deps and the pointer captured by reference in send outlive every
// use.
void capture_loop(const ClientSharedPtr& shared, std::uint64_t generation) {
    const CaptureDeps deps{
        .list_monitors = list_monitors,
        .create_capturer =
            [](const MonitorInfo& monitor) {
                // Runs for each new capturer, so the overlay footprint is asked for again whenever
                // the loop replaces one.
                return platform::create_screen_capturer(monitor_rect(monitor), platform::overlay_footprint());
            },
        .send = [&shared](const ClientMsg& msg) { return send_client_msg(*shared, msg); },
        .now = [] { return CaptureClock::now(); },
        .sleep = [](CaptureClock::duration duration) { std::this_thread::sleep_for(duration); },
    };
    capture_loop(*shared, generation, deps);
}

// Takes the pointer by value: the loop only refers to it, so this thread's own copy must last
// until the loop returns.
void capture_thread(ClientSharedPtr shared, std::uint64_t generation) {
    capture_loop(shared, generation);
}

}  // namespace tarvo::client
