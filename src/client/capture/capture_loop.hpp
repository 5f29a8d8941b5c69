#pragma once

// The session's screen stream: one thread per session grabs the selected monitor, sends what
// changed as JPEG tiles and keeps at most 2 frames unacknowledged.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/client_shared.hpp"
#include "messages.hpp"
#include "platform/capture.hpp"

namespace tarvo::client {

using CaptureClock = std::chrono::steady_clock;

// What the loop needs from the world: the real screen, the connection's queue and the steady
// clock in the product; fakes in tests.
struct CaptureDeps {
    std::function<std::vector<MonitorInfo>()> list_monitors;
    std::function<std::unique_ptr<platform::ScreenCapturer>(const MonitorInfo&)> create_capturer;
    std::function<bool(const ClientMsg&)> send;  // false: no connection, stop
    std::function<CaptureClock::time_point()> now;
    std::function<void(CaptureClock::duration)> sleep;
};

// Runs until the session of `generation` is over. With the product's dependencies when none are given.
void capture_loop(ClientShared& shared, std::uint64_t generation, const CaptureDeps& deps);
void capture_loop(const ClientSharedPtr& shared, std::uint64_t generation);

// The body of the session's detached capture thread.
void capture_thread(ClientSharedPtr shared, std::uint64_t generation);

}  // namespace tarvo::client
