// The technician's server against clients that send what no real client would: long texts, frames
// that claim huge images, connections that never finish, more connections than descriptors.

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codec.hpp"
#include "support/resident_memory.hpp"
#include "support/tech_server_fixture.hpp"
#include "support/test_jpeg.hpp"
#include "support/ws_test_client.hpp"
#include "tech/clipboard_watch.hpp"
#include "tech/server/client_message_handler.hpp"
#include "tech/tech_state.hpp"
#include "utf8.hpp"

namespace tarvo::tech {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;
using test::Client;
using test::frame;
using test::is_frame_ack;
using test::TechServer;
using test::WsTestClient;

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

ClientMsg hello_of(std::string id, std::string host, std::string user, std::vector<MonitorInfo> monitors) {
    return ClientMsg{
        ClientMsg::Hello{1, std::move(id), std::move(host), std::move(user), std::move(monitors)}};
}

TEST(TechHostileClient, LongTextsAreCutWhereTheyArrive) {
    TechServer server;
    const std::string mouse = "\U0001F5B1";
    std::vector<MonitorInfo> monitors(1000, MonitorInfo{std::string(20'000, 'm'), 0, 0, 1920, 1080, true});
    WsTestClient ws(server.port());
    ASSERT_TRUE(ws.send_client_msg(hello_of("123 456 789" + std::string(20'000, '9'),
                                            repeated(mouse, 250'000), std::string(20'000, 'u'), monitors)));
    ASSERT_TRUE(ws.send_client_msg(
        ClientMsg{ClientMsg::Info{std::string(299, 'i') + "é" + std::string(20'000, 'i')}}));
    ASSERT_TRUE(ws.send_client_msg(ClientMsg{ClientMsg::Monitors{monitors}}));
    ASSERT_TRUE(ws.send_client_msg(frame(1, 0, 0)));
    ASSERT_TRUE(is_frame_ack(ws.receive_tech_msg(), 1));
    server.with_state([&](TechState& s) {
        ASSERT_EQ(s.clients.size(), 1u);
        const ClientEntry& entry = s.clients.begin()->second;
        EXPECT_EQ(entry.attendance_id, "123 456 789");
        EXPECT_EQ(entry.hostname, repeated(mouse, kMaxNameBytes / 4));
        EXPECT_EQ(entry.username.size(), kMaxNameBytes);
        ASSERT_EQ(entry.monitors.size(), kMaxMonitors);
        EXPECT_EQ(entry.monitors.front().name.size(), kMaxNameBytes);
        for (const std::string& line : s.log_lines) {
            EXPECT_LE(line.size(), kMaxInfoBytes + kMaxAttendanceIdBytes + kMaxNameBytes + 32);
            EXPECT_TRUE(is_valid_utf8(line));
        }
        // The cut does not split a character.
        EXPECT_EQ(s.log_lines.back().size(),
                  std::string("Mensagem do cliente 123 456 789: ").size() + kMaxInfoBytes - 1);
    });
}

TEST(TechHostileClient, PeerTextsStayOnOneLineInTheirOwnOrder) {
    TechServer server;
    WsTestClient ws(server.port());
    ASSERT_TRUE(ws.send_client_msg(
        hello_of("123 456\n789", "PC\nSessão iniciada com 999 888 777\u202egnp.exe", "ana\u2028\u200bsuporte",
                 {MonitorInfo{"tela\t1\u2067", 0, 0, 800, 600, true}})));
    ASSERT_TRUE(
        ws.send_client_msg(ClientMsg{ClientMsg::Info{"ok\r\nArquivo salvo em /home/ana/fatura.pdf"}}));
    ASSERT_TRUE(ws.send_client_msg(frame(1, 0, 0)));
    ASSERT_TRUE(is_frame_ack(ws.receive_tech_msg(), 1));
    server.with_state([&](TechState& s) {
        ASSERT_EQ(s.clients.size(), 1u);
        const ClientEntry& entry = s.clients.begin()->second;
        EXPECT_EQ(entry.attendance_id, "123 456 789");
        EXPECT_EQ(entry.hostname, "PC Sessão iniciada com 999 888 777 gnp.exe");
        EXPECT_EQ(entry.username, "ana  suporte");
        EXPECT_EQ(entry.monitors.at(0).name, "tela 1 ");
        for (const std::string& line : s.log_lines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    });
    EXPECT_TRUE(server.logged("Cliente conectado: 123 456 789 (PC Sessão iniciada com 999 888 777 gnp.exe)"));
    EXPECT_TRUE(server.logged("Mensagem do cliente 123 456 789: ok  Arquivo salvo em /home/ana/fatura.pdf"));
}

TEST(TechHostileClient, SmallMessagesCannotMakeLargeBuffers) {
    TechServer server;
    Client bystander(server, "100 000 002");
    WsTestClient ws(server.port());
    // The client announces monitors as large as it likes.
    ASSERT_TRUE(ws.send_client_msg(hello_of(
        "100 000 001", "PC", "ana",
        {MonitorInfo{"big", 0, 0, 30000, 25000, true}, MonitorInfo{"6k", 0, 0, 6000, 6000, false}})));
    auto connection = server.connection_of("100 000 001");
    ASSERT_TRUE(connection);
    std::vector<Tile> bombs(20, Tile{0, 0, 6000, 6000, test::jpeg_claiming_size(6000, 6000)});
    struct Case {
        const char* name;
        ClientMsg message;
    } cases[] = {
        {"30000 x 25000 without tiles", frame(1, 30000, 25000)},
        {"6000 x 6000 without tiles", frame(2, 6000, 6000)},
        {"20 tiles whose headers claim 6000 x 6000", frame(3, 6000, 6000, bombs)},
        {"16000 x 16000 tiles",
         frame(4, 16000, 16000,
               std::vector<Tile>(20, Tile{0, 0, 16000, 16000, test::jpeg_claiming_size(16000, 16000)}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto encoded = encode_client_msg(c.message);
        ASSERT_TRUE(encoded);
        test::reset_peak_resident();
        const long before = test::resident_kib();
        ASSERT_TRUE(ws.send_binary(*encoded));
        ASSERT_TRUE(
            std::holds_alternative<TechMsg::FrameAck>(ws.receive_tech_msg(30s).value_or(TechMsg{}).value));
        const long rise_kib = test::peak_rise_kib(before);  // the server runs in this process
        std::printf("[ memory ] %s: %zu-byte message, resident memory rose by %ld KiB\n", c.name,
                    encoded->size(), rise_kib);
        EXPECT_LT(rise_kib, 256 * 1024);
        EXPECT_FALSE(server.with_state(
            [&](TechState& s) { return s.clients.at(*connection).framebuffer.has_value(); }));
    }
    EXPECT_TRUE(is_frame_ack(bystander.sync(1), 1));
}

TEST(TechHostileClient, ClipboardFromTheClientKeepsTheClientsOwnBounds) {
    TechServer server;
    Client client(server, "200 000 002");
    server.with_state([&](TechState& s) {
        s.active_client = client.connection;
        s.last_clipboard = "antes";
    });
    struct Case {
        std::size_t bytes;
        bool taken;
    } cases[] = {{0, false},
                 {kMaxClipboardBytes + 1, false},
                 {20'000'000, false},
                 {1, true},
                 {kMaxClipboardBytes, true}};
    std::uint64_t seq = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        server.with_state([](TechState& s) { s.last_clipboard = "antes"; });
        ASSERT_TRUE(client.ws.send_client_msg(ClientMsg{ClientMsg::Clipboard{std::string(c.bytes, 'c')}}));
        ASSERT_TRUE(is_frame_ack(client.sync(seq), seq));
        ++seq;
        EXPECT_EQ(server.with_state([](TechState& s) { return s.last_clipboard; }),
                  c.taken ? std::string(c.bytes, 'c') : std::string("antes"));
    }
}

// Plain TCP connections that never say anything.
struct SilentSockets {
    explicit SilentSockets(std::uint16_t port, int count) {
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<tcp::socket>(context);
            boost::system::error_code error;
            socket->connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), error);
            if (error) break;
            sockets.push_back(std::move(socket));
        }
    }
    // How many the server has closed, waiting at most `timeout` in all.
    int closed_by_server(std::chrono::milliseconds timeout) {
        int closed = 0;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (auto& socket : sockets) {
            socket->non_blocking(true);
            for (;;) {
                char byte;
                boost::system::error_code error;
                socket->read_some(asio::buffer(&byte, 1), error);
                if (error && error != asio::error::would_block) {
                    ++closed;
                    break;
                }
                if (std::chrono::steady_clock::now() > deadline) break;
                std::this_thread::sleep_for(10ms);
            }
        }
        return closed;
    }
    asio::io_context context;
    std::vector<std::unique_ptr<tcp::socket>> sockets;
};

TEST(TechHostileClient, HandshakeAndHelloAreAwaitedOnlySoLong) {
    TechServer server(
        ConnectionLimits{.handshake_timeout = 300ms, .hello_timeout = 300ms, .max_pending = 64});
    Client bystander(server, "300 000 003");
    SilentSockets silent(server.port(), 20);
    ASSERT_EQ(silent.sockets.size(), 20u);
    WsTestClient no_hello(server.port());
    ASSERT_TRUE(no_hello.ok());
    EXPECT_TRUE(no_hello.wait_closed(10s));
    EXPECT_EQ(silent.closed_by_server(10s), 20);
    EXPECT_TRUE(is_frame_ack(bystander.sync(1), 1));  // a registered client is never timed out
    EXPECT_EQ(server.with_state([](TechState& s) { return s.clients.size(); }), 1u);
}

TEST(TechHostileClient, ConnectionsWithoutHelloAreBoundedAndTheNewcomerIsRefused) {
    TechServer server(ConnectionLimits{.handshake_timeout = 60s, .hello_timeout = 60s, .max_pending = 8});
    Client bystander(server, "400 000 004");
    {
        SilentSockets held(server.port(), 8);
        ASSERT_EQ(held.sockets.size(), 8u);
        std::this_thread::sleep_for(200ms);  // all eight accepted
        SilentSockets extra(server.port(), 5);
        EXPECT_EQ(extra.closed_by_server(10s), 5);
        EXPECT_TRUE(is_frame_ack(bystander.sync(1), 1));
    }
    // Once they are gone, newcomers are served again.
    bool registered = false;
    for (int attempt = 0; attempt < 50 && !registered; ++attempt) {
        WsTestClient ws(server.port());
        registered = ws.ok() && ws.send_client_msg(test::hello("400 000 005")) &&
                     server.eventually([](TechState& s) { return s.clients.size() == 2; }, 500ms);
    }
    EXPECT_TRUE(registered);
}

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST(TechHostileClient, AcceptWaitsWhileDescriptorsRunOut) {
    TechServer server(
        ConnectionLimits{.handshake_timeout = 60s, .hello_timeout = 60s, .max_pending = 10'000});
    Client bystander(server, "500 000 005");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The server shares this process's descriptors. While they are out nothing else runs here:
    // the sanitizers themselves need a descriptor for some of their checks.
    double spent = 0;
    {
        rlimit lowered = saved;
        lowered.rlim_cur = open_descriptors() + 40;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        // Each connection takes a descriptor here and one in the server once accepted: the server
        // runs out, and the rest wait in the listen queue.
        SilentSockets flood(server.port(), 40);
        std::this_thread::sleep_for(300ms);
        const double start = cpu_seconds();
        std::this_thread::sleep_for(1s);
        spent = cpu_seconds() - start;
        setrlimit(RLIMIT_NOFILE, &saved);
    }
    std::printf("[ cpu ] while out of descriptors: %.3f CPU-s in 1 s\n", spent);
    EXPECT_LT(spent, 0.5);
    EXPECT_TRUE(server.eventually([](TechState& s) {
        return std::any_of(s.log_lines.begin(), s.log_lines.end(), [](const std::string& line) {
            return line.starts_with("Não foi possível aceitar uma conexão: ");
        });
    }));
    EXPECT_TRUE(is_frame_ack(bystander.sync(1), 1));
    WsTestClient newcomer(server.port());
    ASSERT_TRUE(newcomer.ok());
    ASSERT_TRUE(newcomer.send_client_msg(test::hello("500 000 006")));
    EXPECT_TRUE(server.connection_of("500 000 006"));
}

}  // namespace
}  // namespace tarvo::tech
