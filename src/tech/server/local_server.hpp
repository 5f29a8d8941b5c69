#pragma once

// The technician's listener on 127.0.0.1 and its runtime.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>

#include "tech/server/connection.hpp"
#include "tech/tech_state.hpp"

namespace tarvo::tech {

// Thread body: a runtime with one worker per processor running local_server; returns only when
// the port could not be opened.
void server_thread(TechStatePtr state, std::uint16_t port);

// Binds 127.0.0.1:port and serves it; returns (after one log line) only when binding fails.
boost::asio::awaitable<void> local_server(TechStatePtr state, std::uint16_t port);

// Accepts on a bound listener for ever, one connection task on its own strand per connection. When
// descriptors run out it waits a moment before accepting again.
boost::asio::awaitable<void> accept_connections(boost::asio::ip::tcp::acceptor& acceptor, TechStatePtr state,
                                                ConnectionLimits limits = {});

}  // namespace tarvo::tech
