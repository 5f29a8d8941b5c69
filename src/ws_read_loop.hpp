#pragma once

// The read loop of both roles' WebSocket connections: whole messages, one at a time, each binary
// one handed to the role; text messages are ignored.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvo {

// A read buffer that once held a huge message is given back rather than kept for the connection's life.
inline constexpr std::size_t kKeptReadBuffer = 1 << 20;

// Reads until the connection fails (a close, a broken link or a limit) or `on_message` answers
// false. `on_message(std::span<const std::uint8_t>)` returns an awaitable<bool>; the bytes are
// valid until it completes, and nothing more is read meanwhile.
template <class Ws, class OnMessage>
boost::asio::awaitable<void> read_binary_messages(Ws& ws, OnMessage on_message) {
    boost::beast::flat_buffer buffer;
    for (;;) {
        auto [error, size] =
            co_await ws.async_read(buffer, boost::asio::as_tuple(boost::asio::use_awaitable));
        if (error) co_return;
        if (ws.got_binary()) {
            const auto data = buffer.cdata();
            const bool more = co_await on_message(
                std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data.data()), data.size()));
            if (!more) co_return;
        }
        buffer.consume(buffer.size());
        if (buffer.capacity() > kKeptReadBuffer) buffer.shrink_to_fit();
    }
}

}  // namespace tarvo
