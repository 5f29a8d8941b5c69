#pragma once

// The technician's real server on an ephemeral loopback port for tests, with a runtime of four
// workers, bounded waits on its state, and registered test clients.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/ws_test_client.hpp"
#include "tech/server/local_server.hpp"
#include "tech/tech_state.hpp"

namespace tarvo::test {

using namespace std::chrono_literals;
using tech::SessionStatus;
using tech::TechState;

// The real server on an ephemeral loopback port, with a runtime of four workers.
class TechServer {
public:
    explicit TechServer(tech::ConnectionLimits limits = {})
        : acceptor_(runtime_, boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)) {
        port_ = acceptor_.local_endpoint().port();
        boost::asio::co_spawn(runtime_, tech::accept_connections(acceptor_, state_, limits),
                              boost::asio::detached);
        for (int i = 0; i < 4; ++i) workers_.emplace_back([this] { runtime_.run(); });
    }
    ~TechServer() {
        runtime_.stop();
        for (auto& worker : workers_) worker.join();
    }

    std::uint16_t port() const { return port_; }
    TechState& state() { return *state_; }

    template <class F>
    auto with_state(F f) {
        std::lock_guard lock(state_->mutex);
        return f(*state_);
    }
    // Waits (bounded) until `condition` holds on the state.
    template <class F>
    bool eventually(F condition, std::chrono::milliseconds timeout = 5s) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!with_state(condition)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    bool logged(const std::string& line) {
        return eventually([&](TechState& s) {
            return std::find(s.log_lines.begin(), s.log_lines.end(), line) != s.log_lines.end();
        });
    }
    std::size_t log_size() {
        return with_state([](TechState& s) { return s.log_lines.size(); });
    }
    // The connection id of the client whose attendance ID is `id`, once registered.
    std::optional<std::uint64_t> connection_of(const std::string& id) {
        std::optional<std::uint64_t> found;
        eventually([&](TechState& s) {
            for (auto& [connection, entry] : s.clients)
                if (entry.attendance_id == id) found = connection;
            return found.has_value();
        });
        return found;
    }
    void set_status(std::uint64_t connection, SessionStatus status) {
        with_state([&](TechState& s) { s.clients.at(connection).session_status = status; });
    }

private:
    // The runtime goes last: channels of the connections still in the state need its services.
    boost::asio::io_context runtime_{4};
    tech::TechStatePtr state_ = std::make_shared<TechState>();
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::vector<std::thread> workers_;
};

inline ClientMsg hello(const std::string& id, const std::string& host = "PC-1") {
    return ClientMsg{ClientMsg::Hello{1, id, host, "ana", {MonitorInfo{"screen", 0, 0, 1920, 1080, true}}}};
}
inline ClientMsg answer(bool accepted) {
    return ClientMsg{ClientMsg::SessionAnswer{accepted}};
}
inline ClientMsg frame(std::uint64_t seq, std::uint32_t width, std::uint32_t height,
                       std::vector<Tile> tiles = {}, std::uint32_t monitor = 0) {
    return ClientMsg{ClientMsg::Frame{seq, monitor, width, height, std::move(tiles)}};
}

inline bool is_frame_ack(const std::optional<TechMsg>& message, std::uint64_t seq) {
    return message && message->value == TechMsg::Variant{TechMsg::FrameAck{seq}};
}
inline bool is_end_session(const std::optional<TechMsg>& message) {
    return message && std::holds_alternative<TechMsg::EndSession>(message->value);
}

// A registered test client.
struct Client {
    Client(TechServer& server, const std::string& id, const std::string& host = "PC-1") : ws(server.port()) {
        EXPECT_TRUE(ws.ok());
        EXPECT_TRUE(ws.send_client_msg(hello(id, host)));
        connection = server.connection_of(id).value_or(0);
        EXPECT_NE(connection, 0u);
    }
    // Sends a frame and returns the next technician message: proof that everything before was applied.
    std::optional<TechMsg> sync(std::uint64_t seq) {
        EXPECT_TRUE(ws.send_client_msg(frame(seq, 0, 0)));
        return ws.receive_tech_msg();
    }
    WsTestClient ws;
    std::uint64_t connection = 0;
};

}  // namespace tarvo::test
