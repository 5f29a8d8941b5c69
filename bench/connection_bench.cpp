// The client's outgoing path over loopback: send_client_msg from a plain thread, through the
// 32-message queue and the connection's writer, to a WebSocket server that reads everything.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "client/client_shared.hpp"
#include "client/files/incoming_file.hpp"
#include "client/network/connection.hpp"
#include "support/fake_client_services.hpp"
#include "support/ws_test_server.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tarvo;

// One connected client and its server connection, made once per benchmark run.
struct ConnectedClient {
    test::WsTestServer server;
    client::ClientSharedPtr shared = std::make_shared<client::ClientShared>();
    std::optional<client::NetworkRuntime> runtime;
    std::shared_ptr<test::WsTestConnection> connection;

    ConnectedClient() {
        shared->attendance_id = "123 456 789";
        shared->server_url = server.url();
        runtime.emplace(shared->server_url, shared, std::make_shared<test::FakeClientServices>());
        connection = server.accept(10s);
        if (connection) connection->receive(10s);  // Hello
    }
    ~ConnectedClient() { runtime.reset(); }
};

void BM_SendMessages(benchmark::State& state) {
    ConnectedClient client;
    if (!client.connection) {
        state.SkipWithError("no connection");
        return;
    }
    const auto size = static_cast<std::size_t>(state.range(0));
    const ClientMsg chunk{ClientMsg::FileChunk{1, Bytes(size, 0x5A)}};
    constexpr int kBatch = 64;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) client::send_client_msg(*client.shared, chunk);
        for (int i = 0; i < kBatch; ++i) client.connection->receive(10s);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_SendMessages)
    ->Arg(64)
    ->Arg(4 * 1024)
    ->Arg(256 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
