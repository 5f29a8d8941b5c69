/*
 * Runs the client's real network runtime against a WebSocket server inside the test and checks a
 * file transfer from both ends. The fixture starts the runtime, takes the client's Hello off the
 * connection and then hands that connection to the test, which reads the transfer's messages one
 * by one. Meanwhile a waker callback records the status text at every wake, so a test can look for
 * a text that a later one has already replaced. Callback and test share that list under a mutex.
 */
#include "client/files/file_send_thread.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/network/connection.hpp"
#include "client/window/client_window_wake.hpp"
#include "support/client_fixture.hpp"
#include "support/wait.hpp"
#include "support/ws_test_server.hpp"

namespace tarvo::client {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::wait_until;

constexpr auto kWait = 10s;

// Messages outside a file transfer give nullopt, which compares unequal to every id.
std::optional<std::uint64_t> transfer_id(const ClientMsg& msg) {
    if (auto* start = std::get_if<ClientMsg::FileStart>(&msg.value)) return start->id;
    if (auto* chunk = std::get_if<ClientMsg::FileChunk>(&msg.value)) return chunk->id;
    if (auto* end = std::get_if<ClientMsg::FileEnd>(&msg.value)) return end->id;
    return std::nullopt;
}

// The client's file sending over its real connection to a test server, every status text kept as
// the window would see it.
class ClientFileSend : public test::ClientFixture {
protected:
    ClientFileSend() {
        // Registered before the runtime exists, so that the statuses of its first connection are
        // recorded too.
        register_client_window_waker([this] {
            std::lock_guard lock(statuses_mutex_);
            statuses_.push_back(status_text(*shared_));
        });
        folder_ = fs::temp_directory_path() / ("tarvo-filesend-ws-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        shared_->server_url = server_.url();
        runtime_.emplace(server_.url(), shared_, services_ptr_, ConnectionTimings{5s, 200ms});
        // Stays null when no Hello came. A constructor cannot use ASSERT, so each test checks the
        // pointer first.
        connection_ = accept_with_hello();
    }
    ~ClientFileSend() override {
        // The runtime goes first, while the waker's mutex and list still exist: by declaration
        // order alone they would be destroyed before it. The waker holds `this`, so it is
        // unregistered before the fixture goes.
        runtime_.reset();
        register_client_window_waker(nullptr);
        fs::remove_all(folder_);
    }

    // Takes the Hello off the connection, so the next message a test reads is the first one after
    // it. Null on a timeout or when something else comes first.
    std::shared_ptr<test::WsTestConnection> accept_with_hello() {
        auto connection = server_.accept(kWait);
        if (!connection) return nullptr;
        auto hello = next_msg(*connection);
        if (!hello || !std::holds_alternative<ClientMsg::Hello>(hello->value)) return nullptr;
        return connection;
    }

    // Byte i of every file is i % 253; the block repeats that pattern whole.
    fs::path file_of(const std::string& name, std::size_t size) {
        const fs::path path = folder_ / name;
        std::ofstream out(path, std::ios::binary);
        std::string block(253 * 256, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i % 253);
        // Size 0 skips the loop and leaves an empty file. For 600,000 bytes, nine whole blocks of
        // 64,768 are followed by a last write of 17,088.
        for (std::size_t done = 0; done < size; done += block.size()) {
            out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
        }
        return path;
    }

    static std::optional<ClientMsg> next_msg(test::WsTestConnection& connection,
                                             std::chrono::milliseconds timeout = kWait) {
        auto message = connection.receive(timeout);
        if (!message) return std::nullopt;
        return test::decode_from_client(*message);
    }

    // Searches all statuses since the fixture began, so a text proves something only if no earlier
    // step could have produced it.
    bool saw_status(const std::string& text) {
        return wait_until(
            [&] {
                std::lock_guard lock(statuses_mutex_);
                return std::find(statuses_.begin(), statuses_.end(), text) != statuses_.end();
            },
            kWait);
    }

    test::WsTestServer server_;
    std::optional<NetworkRuntime> runtime_;
    std::shared_ptr<test::WsTestConnection> connection_;
    fs::path folder_;
    std::mutex statuses_mutex_;
    std::vector<std::string> statuses_;
};

TEST_F(ClientFileSend, FilesArriveInOrderAsStartChunksAndEnd) {
    ASSERT_TRUE(connection_);
    struct Case {
        std::size_t size;
        std::vector<std::size_t> chunks;
    };
    // An empty file has no chunk at all, an exact multiple has no empty one at its end, and
    // 600,000 leaves 75,712 after two full chunks.
    const Case cases[] = {{0, {}}, {262'144, {262'144}}, {600'000, {262'144, 262'144, 75'712}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The size in the name keeps each case's status texts apart from those of the cases before
        // it.
        const std::string name = "relat\xC3\xB3rio " + std::to_string(c.size) + ".pdf";
        spawn_send_file_thread(shared_, file_of(name, c.size));

        auto start = next_msg(*connection_);
        ASSERT_TRUE(start && std::holds_alternative<ClientMsg::FileStart>(start->value));
        const auto& file_start = std::get<ClientMsg::FileStart>(start->value);
        EXPECT_EQ(file_start.name, name);
        EXPECT_EQ(file_start.size, c.size);
        std::vector<std::size_t> chunks;
        std::size_t offset = 0;
        bool bytes_match = true;
        for (;;) {
            auto msg = next_msg(*connection_);
            ASSERT_TRUE(msg);
            if (auto* end = std::get_if<ClientMsg::FileEnd>(&msg->value)) {
                EXPECT_EQ(end->id, file_start.id);
                break;
            }
            auto* chunk = std::get_if<ClientMsg::FileChunk>(&msg->value);
            ASSERT_TRUE(chunk);
            EXPECT_EQ(chunk->id, file_start.id);
            for (std::size_t i = 0; i < chunk->data.size(); ++i) {
                // 253 does not divide the chunk size: the second chunk must start with 262,144 %
                // 253 = 36, so a repeated or swapped full chunk shows up.
                bytes_match = bytes_match && chunk->data[i] == static_cast<std::uint8_t>((offset + i) % 253);
            }
            offset += chunk->data.size();
            chunks.push_back(chunk->data.size());
        }
        EXPECT_EQ(chunks, c.chunks);
        EXPECT_TRUE(bytes_match);
        EXPECT_TRUE(saw_status("Enviando arquivo: " + name));
        // The literal is split because the "c" of "cnico" is a hex digit and would be read as part
        // of the \xA9 escape.
        EXPECT_TRUE(
            saw_status("Arquivo enviado ao t\xC3\xA9"
                       "cnico: " +
                       name));
    }
}

TEST_F(ClientFileSend, ADroppedConnectionEndsTheTransferForGood) {
    ASSERT_TRUE(connection_);
    // send_file itself, for its result: the status line that tells it races with the connection's
    // own "lost" status, and the window shows whichever came last.
    const fs::path path = file_of("grande.bin", 256u << 20);
    // The lambda refers to `path`; if an ASSERT returns early, the future's destructor waits for
    // the call to finish before `path` is destroyed.
    auto result = std::async(std::launch::async, [&] { return send_file(*shared_, path, "grande.bin"); });
    auto start = next_msg(*connection_);
    ASSERT_TRUE(start && std::holds_alternative<ClientMsg::FileStart>(start->value));
    const auto id = std::get<ClientMsg::FileStart>(start->value).id;
    // One message past the start shows the transfer is under way; the file would fill 1,024
    // chunks, so the drop comes early in it.
    ASSERT_TRUE(next_msg(*connection_));

    connection_->drop();

    ASSERT_EQ(result.wait_for(kWait), std::future_status::ready);
    const auto sent = result.get();
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().description, no_connection_error().description);
    // The next connection carries nothing more of that transfer.
    auto next = accept_with_hello();
    // The runtime has dialled again by itself. The loop below reads until 500 ms pass without a
    // message.
    ASSERT_TRUE(next);
    while (auto msg = next_msg(*next, 500ms)) EXPECT_NE(transfer_id(*msg), id);
}

TEST_F(ClientFileSend, AFileThatCannotBeOpenedSendsNothing) {
    ASSERT_TRUE(connection_);
    spawn_send_file_thread(shared_, folder_ / "sumiu.txt");
    EXPECT_TRUE(saw_status("Falha ao enviar: sumiu.txt"));
    // The failure status has already been seen, so this short wait only has to catch a message
    // sent before it.
    EXPECT_FALSE(connection_->receive(300ms));
}

}  // namespace
}  // namespace tarvo::client
