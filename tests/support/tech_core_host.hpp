#pragma once

// The technician's local server and connection handling, run inside the test (or benchmark)
// process with a shared TechState, so that what a real client sends can be looked at directly:
// the frame buffer, the counters, the session status. A repaint hook tells when it changed.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "messages.hpp"
#include "tech/tech_state.hpp"

namespace tarvo::test {

class TechCoreHost {
public:
    using Clock = std::chrono::steady_clock;

    // Starts the server on a free port; nothing when no port could be had.
    static std::unique_ptr<TechCoreHost> start();

    std::uint16_t port() const { return port_; }
    tech::TechState& state() { return *state_; }

    bool wait_for_client(std::chrono::milliseconds timeout);
    // What the first card's "Conectar" does; true once that client is the active session.
    bool start_session(std::chrono::milliseconds timeout);
    // Offers a message to the first client's queue.
    void send(const TechMsg& message);

    // The first client's frame buffer: its version, or 0 without one.
    std::uint64_t frame_version();
    bool wait_for_frame_after(std::uint64_t version, std::chrono::milliseconds timeout);

    struct Counters {
        std::uint64_t frames = 0;
        std::uint64_t bytes = 0;
    };
    Counters counters();

    // The first client's frame buffer pixel (RGBA), when there is one.
    std::optional<std::array<std::uint8_t, 4>> pixel(int x, int y);
    // When a pixel of the first client's frame buffer first satisfied `match`.
    std::optional<Clock::time_point> wait_for_pixel(
        int x, int y, const std::function<bool(std::array<std::uint8_t, 4>)>& match,
        std::chrono::milliseconds timeout);

    // Checks `condition` under the state's lock at every repaint request (and at least every 100 ms).
    bool wait(const std::function<bool(tech::TechState&)>& condition, std::chrono::milliseconds timeout);

private:
    struct RepaintSignal;
    TechCoreHost();

    tech::TechStatePtr state_;
    std::shared_ptr<RepaintSignal> signal_;
    std::uint16_t port_ = 0;
};

}  // namespace tarvo::test
