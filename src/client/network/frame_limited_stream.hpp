#pragma once

// A stream layer under the client's WebSocket stream that passes every read through a
// WsFrameGuard: a read that brings the header of a frame over the limit fails, which ends the
// connection like any other read error. It also tells when the peer last sent anything. Writes
// and the teardown pass to the layer below (the client stacks it on a TeardownLimitedStream).

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstdint>
#include <span>
#include <utility>

#include "client/network/ws_frame_guard.hpp"
#include "ws_teardown_limit.hpp"

namespace tarvo::client {

template <class NextLayer>
class FrameLimitedStream : public StreamLayer<NextLayer> {
public:
    template <class... Args>
    explicit FrameLimitedStream(std::uint64_t max_frame_payload, Args&&... args)
        : StreamLayer<NextLayer>(std::forward<Args>(args)...), guard_(max_frame_payload) {}

    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        return boost::asio::async_compose<Token, void(boost::system::error_code, std::size_t)>(
            [this, buffers, started = false](auto& self, boost::system::error_code ec = {},
                                             std::size_t n = 0) mutable {
                if (!started) {
                    started = true;
                    this->next_.async_read_some(buffers, std::move(self));
                    return;
                }
                if (n > 0) last_received_ = std::chrono::steady_clock::now();
                if (!ec && !inspect(boost::beast::buffers_prefix(n, buffers)))
                    ec = boost::beast::websocket::error::message_too_big;
                self.complete(ec, n);
            },
            token, this->next_);
    }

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

    WsFrameGuard guard_;
    std::chrono::steady_clock::time_point last_received_ = std::chrono::steady_clock::now();
};

}  // namespace tarvo::client
