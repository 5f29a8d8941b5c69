#pragma once

// One accepted client connection: the WebSocket handshake, the session, and the clean-up.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "tech/tech_state.hpp"

namespace tarvo::tech {

constexpr std::size_t kMaxClientMessageBytes = 128 * 1024 * 1024;
constexpr std::size_t kWriteBufferBytes = 128 * 1024;

// Runs on the socket's executor, which should be a strand of its own: the reader, the writer and
// the pinger of the connection interleave on it.
boost::asio::awaitable<void> handle_connection(boost::asio::ip::tcp::socket socket, TechStatePtr state);

}  // namespace tarvo::tech
