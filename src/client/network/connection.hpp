#pragma once

// The client's one connection at a time to its server URL, dialled again 3 s after every failure
// or loss, forever. Each connection sends Hello first, then whatever the client's threads queue,
// pings every 20 s, and hands every technician message to handle_tech_msg.

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "client/client_services.hpp"
#include "client/client_shared.hpp"

namespace tarvo::client {

struct ConnectionTimings {
    std::chrono::milliseconds ping_interval{20'000};
    std::chrono::milliseconds redial_pause{3'000};
    // Each dialling step that takes longer fails the attempt (offline). A relay may be slow to
    // answer, so they are generous.
    std::chrono::milliseconds connect_limit{20'000};  // name resolution and TCP, all addresses
    std::chrono::milliseconds tls_limit{20'000};
    std::chrono::milliseconds upgrade_limit{20'000};
    // A connection from which nothing arrives for this long, not even the pongs of three pings, is
    // lost.
    std::chrono::milliseconds silence_limit{60'000};
};

// Never completes. Runs its reader and writer on the executor it is spawned on, which must run
// them one at a time (a strand).
boost::asio::awaitable<void> connection_loop(std::string server_url, ClientSharedPtr shared,
                                             ClientServicesPtr services, ConnectionTimings timings);

// connection_loop on a runtime of its own with 2 worker threads. The program's lives as long as
// the process; a test's stops when it is destroyed, which also drops the connection's queue.
class NetworkRuntime {
public:
    NetworkRuntime(std::string server_url, ClientSharedPtr shared, ClientServicesPtr services,
                   ConnectionTimings timings = {});
    ~NetworkRuntime();
    NetworkRuntime(const NetworkRuntime&) = delete;
    NetworkRuntime& operator=(const NetworkRuntime&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

[[noreturn]] void network_thread(std::string server_url, ClientSharedPtr shared);

}  // namespace tarvo::client
