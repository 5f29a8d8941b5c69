// A message whose handling runs out of memory on the technician: this executable replaces the
// global allocation functions so that one chosen allocation size fails once.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "codec.hpp"
#include "support/replaced_allocation.hpp"
#include "support/tech_server_fixture.hpp"

namespace {
std::atomic<std::size_t> failing_size{0};
}

void* replaced_allocation(std::size_t size) {
    std::size_t expected = size;
    if (size != 0 && failing_size.compare_exchange_strong(expected, 0)) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

namespace tarvo::tech {
namespace {

using namespace std::chrono_literals;
using test::Client;
using test::is_frame_ack;
using test::TechServer;

TEST(TechAllocationFailure, AFailedAllocationDropsTheMessageNotTheSession) {
    TechServer server;
    std::optional<Client> client;
    client.emplace(server, "123 123 123", "PC-X");
    server.with_state([&](TechState& s) {
        s.clients.at(client->connection).session_status = SessionStatus::Active;
        s.active_client = client->connection;
        s.last_clipboard = "antes";
    });
    constexpr std::size_t kText = 777'777;  // decoding allocates the text and its terminator
    auto encoded = encode_client_msg(ClientMsg{ClientMsg::Clipboard{std::string(kText, 'z')}});
    ASSERT_TRUE(encoded);
    failing_size = kText + 1;
    ASSERT_TRUE(client->ws.send_binary(*encoded));
    EXPECT_TRUE(is_frame_ack(client->sync(1), 1));  // the connection goes on
    EXPECT_EQ(failing_size.load(), 0u);             // the allocation did fail
    server.with_state([&](TechState& s) {
        EXPECT_EQ(s.last_clipboard, "antes");
        EXPECT_EQ(s.active_client, client->connection);
        EXPECT_EQ(s.clients.at(client->connection).session_status, SessionStatus::Active);
    });
    client.reset();
    EXPECT_TRUE(server.logged("Cliente desconectado: 123 123 123 (PC-X)"));
    EXPECT_TRUE(server.eventually([](TechState& s) { return s.clients.empty() && !s.active_client; }));
}

}  // namespace
}  // namespace tarvo::tech
