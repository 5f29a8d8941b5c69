#pragma once

// One accepted client connection: the WebSocket handshake, the session, and the clean-up.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

#include "tech/tech_state.hpp"

namespace tarvo::tech {

constexpr std::size_t kMaxClientMessageBytes = 128 * 1024 * 1024;
constexpr std::size_t kWriteBufferBytes = 128 * 1024;

// What a connection may take before it has said Hello.
struct ConnectionLimits {
    std::chrono::milliseconds handshake_timeout{10'000};
    std::chrono::milliseconds hello_timeout{10'000};  // from the end of the handshake
    std::size_t max_pending = 64;                     // connections accepted that have not said Hello
};

// One counted place among the connections that have not said Hello; given back once, on
// release() or at the end.
class PendingSlot {
public:
    PendingSlot() = default;
    explicit PendingSlot(std::shared_ptr<std::atomic<std::size_t>> count) : count_(std::move(count)) {}
    PendingSlot(PendingSlot&&) = default;
    PendingSlot& operator=(PendingSlot&&) = delete;
    ~PendingSlot() { release(); }
    void release() {
        if (count_) count_->fetch_sub(1);
        count_.reset();
    }

private:
    std::shared_ptr<std::atomic<std::size_t>> count_;
};

// Runs on the socket's executor, which should be a strand of its own: the reader, the writer and
// the pinger of the connection interleave on it.
boost::asio::awaitable<void> handle_connection(boost::asio::ip::tcp::socket socket, TechStatePtr state,
                                               ConnectionLimits limits = {}, PendingSlot pending = {});

}  // namespace tarvo::tech
