#pragma once

// A stream layer under the client's WebSocket stream that passes every read through a
// WsFrameGuard: a read that brings the header of a frame over the limit fails, which ends the
// connection like any other read error. It also tells when the peer last sent anything.
// Its teardown is bounded as ws_teardown_limit.hpp says.

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstdint>
#include <span>
#include <utility>

#include "client/ws_frame_guard.hpp"
#include "ws_teardown_limit.hpp"

namespace tarvo::client {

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
                if (n > 0) last_received_ = std::chrono::steady_clock::now();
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

    TeardownDeadline& teardown_deadline() { return deadline_; }

    // When the last read brought bytes; the layer's creation before the first.
    std::chrono::steady_clock::time_point last_received() const { return last_received_; }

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
    TeardownDeadline deadline_;
    std::chrono::steady_clock::time_point last_received_ = std::chrono::steady_clock::now();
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
    stream.teardown_deadline().arm(stream.next_layer());
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

}  // namespace tarvo::client
