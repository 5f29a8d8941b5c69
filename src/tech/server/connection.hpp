#pragma once

// One accepted client connection: the WebSocket handshake, the session, and the clean-up.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "tech/tech_state.hpp"

namespace tarvo::tech {

constexpr std::size_t kMaxClientMessageBytes = 128 * 1024 * 1024;
constexpr std::size_t kWriteBufferBytes = 128 * 1024;

// What a connection may take before it has said Hello, and how long a message may take.
struct ConnectionLimits {
    std::chrono::milliseconds handshake_timeout{10'000};
    std::chrono::milliseconds hello_timeout{10'000};  // from the end of the handshake
    // Connections accepted that have not said Hello; when full, the oldest one is closed.
    std::size_t max_pending = 64;
    // A message that has begun arriving and has not ended after this long closes its connection.
    std::chrono::milliseconds message_time_limit{30'000};
};

// One connection's place among those that have not said Hello. The place is given back once:
// on Hello, at the end of the connection, or when the acceptor evicts the connection to make room.
class PendingTicket {
public:
    bool held() const { return held_.load(); }
    void release() { held_ = false; }
    // From the acceptor: gives the place back and has the connection closed on its own strand.
    void evict();
    // From the connection, on its strand: how to close it, or nothing once it can no longer be
    // closed that way. Called before anything else the connection waits for.
    void set_closer(std::function<void()> closer);
    bool evicted() const { return evicted_.load(); }

private:
    std::atomic<bool> held_{true};
    std::atomic<bool> evicted_{false};
    std::mutex mutex_;
    std::function<void()> closer_;  // guarded by mutex_
};

// The connection's hold on its ticket; gives the place back at the end.
class PendingSlot {
public:
    PendingSlot() = default;
    explicit PendingSlot(std::shared_ptr<PendingTicket> ticket) : ticket_(std::move(ticket)) {}
    PendingSlot(PendingSlot&&) = default;
    PendingSlot& operator=(PendingSlot&&) = delete;
    ~PendingSlot() { release(); }
    void release() {
        if (ticket_) ticket_->release();
    }
    PendingTicket* ticket() const { return ticket_.get(); }

private:
    std::shared_ptr<PendingTicket> ticket_;
};

// Runs on the socket's executor, which should be a strand of its own: the reader, the writer and
// the pinger of the connection interleave on it.
boost::asio::awaitable<void> handle_connection(boost::asio::ip::tcp::socket socket, TechStatePtr state,
                                               ConnectionLimits limits = {}, PendingSlot pending = {});

}  // namespace tarvo::tech
