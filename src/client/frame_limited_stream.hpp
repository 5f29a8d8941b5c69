#pragma once

// A stream layer under the client's WebSocket stream that passes every read through a
// WsFrameGuard: a read that brings the header of a frame over the limit fails, which ends the
// connection like any other read error.
// It also bounds the closing exchange: after a Close (the peer's, or ours when we fail the
// connection) the WebSocket stream waits for the peer to drop TCP, which a stuck peer or relay
// never does; after kTeardownLimit the link is cut here.

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "client/ws_frame_guard.hpp"

namespace tarvo::client {

inline constexpr std::chrono::seconds kTeardownLimit{5};

template <class NextLayer>
class FrameLimitedStream {
public:
    using executor_type = typename NextLayer::executor_type;

    template <class... Args>
    explicit FrameLimitedStream(std::uint64_t max_frame_payload, Args&&... args)
        : next_(std::forward<Args>(args)...), guard_(max_frame_payload) {}

    executor_type get_executor() { return next_.get_executor(); }
    NextLayer& next_layer() { return next_; }
    const NextLayer& next_layer() const { return next_; }

    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        return boost::asio::async_compose<Token, void(boost::system::error_code, std::size_t)>(
            [this, buffers, started = false](auto& self, boost::system::error_code ec = {},
                                             std::size_t n = 0) mutable {
                if (!started) {
                    started = true;
                    next_.async_read_some(buffers, std::move(self));
                    return;
                }
                if (!ec && !inspect(boost::beast::buffers_prefix(n, buffers)))
                    ec = boost::beast::websocket::error::message_too_big;
                self.complete(ec, n);
            },
            token, next_);
    }

    template <class ConstBuffers, class Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token) {
        return next_.async_write_some(buffers, std::forward<Token>(token));
    }

    // Cuts the TCP connection kTeardownLimit from now unless the stream is gone first.
    void arm_teardown_deadline() {
        teardown_deadline_.emplace(next_.get_executor(), kTeardownLimit);
        teardown_deadline_->async_wait([this, alive = std::weak_ptr<int>(alive_)](boost::system::error_code ec) {
            if (ec || alive.expired()) return;  // the stream is gone
            boost::system::error_code ignored;
            boost::beast::get_lowest_layer(next_).close(ignored);
        });
    }

private:
    template <class Buffers>
    bool inspect(const Buffers& buffers) {
        bool ok = true;
        for (auto it = boost::asio::buffer_sequence_begin(buffers);
             ok && it != boost::asio::buffer_sequence_end(buffers); ++it) {
            boost::asio::const_buffer piece = *it;
            ok = guard_.feed({static_cast<const std::uint8_t*>(piece.data()), piece.size()});
        }
        return ok;
    }

    NextLayer next_;
    WsFrameGuard guard_;
    std::optional<boost::asio::steady_timer> teardown_deadline_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The WebSocket stream closes its layer through these when it tears a connection down.
template <class NextLayer>
void teardown(boost::beast::role_type role, FrameLimitedStream<NextLayer>& stream,
              boost::system::error_code& ec) {
    using boost::beast::websocket::teardown;
    teardown(role, stream.next_layer(), ec);
}

template <class NextLayer, class Handler>
void async_teardown(boost::beast::role_type role, FrameLimitedStream<NextLayer>& stream, Handler&& handler) {
    using boost::beast::websocket::async_teardown;
    stream.arm_teardown_deadline();
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

}  // namespace tarvo::client
