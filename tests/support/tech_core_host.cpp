#include "support/tech_core_host.hpp"

#include <thread>

#include "support/free_tcp_port.hpp"
#include "tech/client_queue.hpp"
#include "tech/server/local_server.hpp"

namespace tarvo::test {

struct TechCoreHost::RepaintSignal : tech::UiContext {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t count = 0;
    void request_repaint() override {
        {
            std::lock_guard lock(mutex);
            ++count;
        }
        changed.notify_all();
    }
};

TechCoreHost::TechCoreHost()
    : state_(std::make_shared<tech::TechState>()), signal_(std::make_shared<RepaintSignal>()) {
    state_->ui_context = signal_;
}

std::unique_ptr<TechCoreHost> TechCoreHost::start() {
    auto host = std::unique_ptr<TechCoreHost>(new TechCoreHost());
    host->port_ = free_tcp_port();
    if (host->port_ == 0) return nullptr;
    // Like the technician's own: detached, ended with the process.
    std::thread(tech::server_thread, host->state_, host->port_).detach();
    return host;
}

bool TechCoreHost::wait(const std::function<bool(tech::TechState&)>& condition,
                        std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::lock_guard lock(state_->mutex);
            if (condition(*state_)) return true;
        }
        if (Clock::now() >= deadline) return false;
        std::unique_lock lock(signal_->mutex);
        signal_->changed.wait_for(lock, std::chrono::milliseconds(100),
                                  [&] { return signal_->count != seen; });
        seen = signal_->count;
    }
}

bool TechCoreHost::wait_for_client(std::chrono::milliseconds timeout) {
    return wait([](tech::TechState& s) { return !s.clients.empty(); }, timeout);
}

bool TechCoreHost::start_session(std::chrono::milliseconds timeout) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->clients.empty()) return false;
        auto& entry = state_->clients.begin()->second;
        entry.session_status = tech::SessionStatus::Requested;
        tech::send_tech_msg(*entry.queue_tx, TechMsg{TechMsg::RequestSession{"Ana Suporte"}});
    }
    return wait([](tech::TechState& s) { return s.active_client.has_value(); }, timeout);
}

void TechCoreHost::send(const TechMsg& message) {
    std::lock_guard lock(state_->mutex);
    if (!state_->clients.empty()) tech::send_tech_msg(*state_->clients.begin()->second.queue_tx, message);
}

std::uint64_t TechCoreHost::frame_version() {
    std::lock_guard lock(state_->mutex);
    if (state_->clients.empty() || !state_->clients.begin()->second.framebuffer) return 0;
    return state_->clients.begin()->second.frame_version;
}

bool TechCoreHost::wait_for_frame_after(std::uint64_t version, std::chrono::milliseconds timeout) {
    return wait(
        [version](tech::TechState& s) {
            if (s.clients.empty()) return false;
            const auto& entry = s.clients.begin()->second;
            return entry.framebuffer && entry.frame_version > version;
        },
        timeout);
}

TechCoreHost::Counters TechCoreHost::counters() {
    std::lock_guard lock(state_->mutex);
    if (state_->clients.empty()) return {};
    const auto& entry = state_->clients.begin()->second;
    return {entry.frames_received, entry.bytes_received};
}

namespace {

std::optional<std::array<std::uint8_t, 4>> pixel_of(const tech::TechState& s, int x, int y) {
    if (s.clients.empty()) return std::nullopt;
    const auto& entry = s.clients.begin()->second;
    if (!entry.framebuffer || x < 0 || y < 0 || x >= static_cast<int>(entry.frame_width) ||
        y >= static_cast<int>(entry.frame_height))
        return std::nullopt;
    auto i = (static_cast<std::size_t>(y) * entry.frame_width + static_cast<std::size_t>(x)) * 4;
    const auto& fb = *entry.framebuffer;
    return std::array<std::uint8_t, 4>{fb[i], fb[i + 1], fb[i + 2], fb[i + 3]};
}

}  // namespace

std::optional<std::array<std::uint8_t, 4>> TechCoreHost::pixel(int x, int y) {
    std::lock_guard lock(state_->mutex);
    return pixel_of(*state_, x, y);
}

std::optional<TechCoreHost::Clock::time_point> TechCoreHost::wait_for_pixel(
    int x, int y, const std::function<bool(std::array<std::uint8_t, 4>)>& match,
    std::chrono::milliseconds timeout) {
    std::optional<Clock::time_point> at;
    wait(
        [&](tech::TechState& s) {
            auto p = pixel_of(s, x, y);
            if (!p || !match(*p)) return false;
            at = Clock::now();
            return true;
        },
        timeout);
    return at;
}

}  // namespace tarvo::test
