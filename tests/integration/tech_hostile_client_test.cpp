// The technician's server against clients that send what no real client would: long texts, frames
// that claim huge images, connections that never finish, more connections than descriptors.

#include <gtest/gtest.h>

#include <fmt/format.h>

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
#include "support/wait.hpp"
#include "support/ws_test_client.hpp"
#include "tech/clipboard_watch.hpp"
#include "tech/memory_budget.hpp"
#include "tech/server/client_message_handler.hpp"
#include "tech/tech_state.hpp"
#include "utf8.hpp"

// Freed memory waits in the sanitizer's quarantine, resident, before it is used again: kept
// small here, so that the resident memory measured is the server's own.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}

namespace tarvo::tech {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;
using test::Client;
using test::frame;
using test::is_frame_ack;
using test::TechServer;
using test::wait_until;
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
    // This character takes four bytes in UTF-8, so the 250,000 copies sent as the host name make
    // 1,000,000 bytes, and kMaxNameBytes / 4 whole copies are what may remain.
    const std::string mouse = "\U0001F5B1";
    std::vector<MonitorInfo> monitors(1000, MonitorInfo{std::string(20'000, 'm'), 0, 0, 1920, 1080, true});
    WsTestClient ws(server.port());
    ASSERT_TRUE(ws.send_client_msg(hello_of("123 456 789" + std::string(20'000, '9'),
                                            repeated(mouse, 250'000), std::string(20'000, 'u'), monitors)));
    // The two-byte "é" fills bytes 300 and 301 of the text. A limit falling between them has to
    // drop the whole character, which is why the last log line is expected to hold kMaxInfoBytes -
    // 1 bytes of it.
    ASSERT_TRUE(ws.send_client_msg(
        ClientMsg{ClientMsg::Info{std::string(299, 'i') + "é" + std::string(20'000, 'i')}}));
    ASSERT_TRUE(ws.send_client_msg(ClientMsg{ClientMsg::Monitors{monitors}}));
    // An empty frame serves as a barrier: its acknowledgement shows that the messages sent before
    // it on this connection have been handled, so the state can be checked without sleeping.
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
        // The 32 bytes on top of the three limits leave room for the fixed words around the peer's
        // texts.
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
    // Each line break, tab, direction mark or zero-width character becomes one space, not nothing.
    // So "ana", U+2028, U+200B, "suporte" comes out with two spaces, and the monitor name ends in
    // one where U+2067 stood. A host name holding a line break could otherwise write a log line of
    // its own.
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
    // At four bytes a pixel, one decoded 6000 x 6000 tile would take 144,000,000 bytes, about 137
    // MiB. Two held at once would already pass the 256 MiB checked below, and the message carries
    // twenty.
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
        // Encoding comes before the peak is reset, so that the message built by the test counts as
        // memory already in use and not as part of the rise.
        auto encoded = encode_client_msg(c.message);
        ASSERT_TRUE(encoded);
        test::reset_peak_resident();
        const long before = test::resident_kib();
        ASSERT_TRUE(ws.send_binary(*encoded));
        // Waiting for the acknowledgement also fixes the moment of measurement: the server has
        // finished with the message when the peak is read.
        ASSERT_TRUE(
            std::holds_alternative<TechMsg::FrameAck>(ws.receive_tech_msg(30s).value_or(TechMsg{}).value));
        const long rise_kib = test::peak_rise_kib(before);  // the server runs in this process
        std::printf("[ memory ] %s: %zu-byte message, resident memory rose by %ld KiB\n", c.name,
                    encoded->size(), rise_kib);
        EXPECT_LT(rise_kib, 256 * 1024);
        // The memory bound alone would let a single 6000 x 6000 image through, so this checks
        // separately that no image was kept for the client.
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
    // The accepted range is 1 to kMaxClipboardBytes, both ends included. An empty text and one a
    // single byte too long are refused, and 20,000,000 bytes must be refused without losing the
    // connection, since the later cases use the same one.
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
        // Put back before each case, so that a refused text is seen as "antes" still standing and
        // not as what the previous case left.
        server.with_state([](TechState& s) { s.last_clipboard = "antes"; });
        ASSERT_TRUE(client.ws.send_client_msg(ClientMsg{ClientMsg::Clipboard{std::string(c.bytes, 'c')}}));
        ASSERT_TRUE(is_frame_ack(client.sync(seq), seq));
        ++seq;
        EXPECT_EQ(server.with_state([](TechState& s) { return s.last_clipboard; }),
                  c.taken ? std::string(c.bytes, 'c') : std::string("antes"));
    }
}

// Plain TCP connections that never say anything.
std::size_t open_descriptors() {
    // The iterator's own open directory is counted too. That adds the same one to each call and
    // cancels out when two counts are compared.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Connecting stops at the first error without reporting it, so a caller that needs the full number
// must check sockets.size(). A successful connect only means that the system queued the
// connection; the server may not have accepted it yet.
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
        // The deadline is shared by all the sockets, but the read comes before the time check, so
        // each socket is tried at least once even after the time has run out. would_block means
        // still open; any other error, such as end of file, counts as closed. When some socket
        // stays open, the call lasts the whole timeout.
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
    // Declared before the sockets, which refer to it: members are destroyed in reverse order, so
    // the context outlives them.
    asio::io_context context;
    std::vector<std::unique_ptr<tcp::socket>> sockets;
};

// Two waits are exercised: the silent sockets never begin the WebSocket handshake, while no_hello
// completes it and then sends nothing. At most 21 connections are pending, well under the 64
// allowed, so it is the time limits that close them and not a lack of room.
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

TEST(TechHostileClient, ConnectionsWithoutHelloAreBoundedAndTheOldestMakesRoom) {
    // Limits of 60 s keep the timeouts out of this test, so that connections are closed to make
    // room and not for being slow.
    TechServer server(ConnectionLimits{.handshake_timeout = 60s, .hello_timeout = 60s, .max_pending = 8});
    Client bystander(server, "400 000 004");
    // Taken once the bystander is connected, so that the 16 awaited below are the eight sockets
    // opened here and the eight accepted ends.
    const std::size_t before = open_descriptors();
    SilentSockets held(server.port(), 8);
    ASSERT_EQ(held.sockets.size(), 8u);
    // All eight accepted, so that they are the oldest: the server's ends are descriptors of this
    // process too.
    ASSERT_TRUE(wait_until([&] { return open_descriptors() >= before + 16; }, 10s, 10ms));
    // Each newcomer closes the oldest that has not said Hello, never one that has.
    SilentSockets extra(server.port(), 3);
    ASSERT_EQ(extra.sockets.size(), 3u);
    WsTestClient redialled(server.port());
    ASSERT_TRUE(redialled.ok());
    ASSERT_TRUE(redialled.send_client_msg(test::hello("400 000 005")));
    EXPECT_TRUE(server.connection_of("400 000 005"));
    // Eight held connections fill the limit, then three extra ones and the redialled one arrive.
    // Each of these four pushes out the oldest, which leaves four of the held open and all three
    // extra.
    EXPECT_EQ(held.closed_by_server(3s), 4);
    EXPECT_EQ(extra.closed_by_server(1s), 0);
    EXPECT_TRUE(is_frame_ack(bystander.sync(1), 1));
}

// A client in session that keeps sending real frames and must keep getting them acknowledged
// while others try to make the technician hold too much.
struct SessionClient {
    // The session is set directly in the state, without a request and an answer. Both the client's
    // status and active_client are set, as a session consists of the two together.
    explicit SessionClient(TechServer& server) : client(server, "600 000 001") {
        server.with_state([&](TechState& s) {
            s.clients.at(client.connection).session_status = SessionStatus::Active;
            s.active_client = client.connection;
        });
    }
    // One frame with a real tile, acknowledged, and its image in place.
    bool frame_goes_through(TechServer& server) {
        // A new number for each call, so that an acknowledgement can be matched to this frame and
        // not to an earlier one.
        ++seq;
        const Tile tile{0, 0, 64, 64, test::solid_jpeg(64, 64, Rgba{10, 200, 30, 255})};
        if (!client.ws.send_client_msg(frame(seq, 640, 480, {tile}))) return false;
        if (!is_frame_ack(client.ws.receive_tech_msg(30s), seq)) return false;
        // The acknowledgement is not enough by itself, since frames that are dropped get one too;
        // the client must also have an image.
        return server.with_state(
            [&](TechState& s) { return s.clients.at(client.connection).framebuffer.has_value(); });
    }
    Client client;
    std::uint64_t seq = 0;
};

// Peak resident memory while `recipe` runs, in KiB above what there was before.
template <class Recipe>
long peak_rise_during(Recipe&& recipe) {
    // The peak is reset first, or a higher one reached earlier in this process, by another test
    // for example, would count against the recipe.
    test::reset_peak_resident();
    const long before = test::resident_kib();
    recipe();
    return test::peak_rise_kib(before);
}

// In KiB, like the measurements: the budget converted from bytes, plus 128 MiB of allowance for
// memory used on top of it.
constexpr long kBoundKib = static_cast<long>(kMemoryBudgetBytes / 1024) + 128 * 1024;

TEST(TechHostileClient, SmallFramesForHugeScreensStayWithinTheBudget) {
    TechServer server;
    SessionClient session(server);
    // A full image of 6324 x 6324 at four bytes a pixel takes 159,971,904 bytes, about 153 MiB,
    // whatever the size of the tile that came with it. Eight of them would take about 1.2 GiB, for
    // frames that each carry one 8 x 8 tile.
    const MonitorInfo huge{"huge", 0, 0, 6324, 6324, true};
    const Tile tiny{0, 0, 8, 8, test::solid_jpeg(8, 8, Rgba{1, 2, 3, 255})};
    std::vector<std::unique_ptr<WsTestClient>> hostile;
    // An ASSERT that fails inside the lambda leaves only the lambda: the measurement is still
    // taken and the test goes on to the checks below.
    const long rise = peak_rise_during([&] {
        for (int i = 0; i < 8; ++i) {
            auto ws = std::make_unique<WsTestClient>(server.port());
            ASSERT_TRUE(ws->send_client_msg(hello_of(fmt::format("700 000 {:03}", i), "PC", "ana", {huge})));
            ASSERT_TRUE(ws->send_client_msg(frame(1, 6324, 6324, {tiny})));
            EXPECT_TRUE(is_frame_ack(ws->receive_tech_msg(30s), 1));  // kept or dropped, acknowledged
            // Kept until the test ends, so that the connections stay open and whatever the server
            // holds for them adds up from one round to the next.
            hostile.push_back(std::move(ws));
            EXPECT_TRUE(session.frame_goes_through(server));
        }
    });
    std::printf("[ memory ] 8 clients, each a 6324 x 6324 frame of one 8 x 8 tile: peak rose by %ld KiB\n",
                rise);
    // The resident size is compared only in builds where it follows the heap. The server's own
    // count is checked in every build.
    if (test::kResidentSizeFollowsTheHeap) {
        EXPECT_LT(rise, kBoundKib);
    }
    EXPECT_LE(server.state().memory.used(), kMemoryBudgetBytes);
}

// Sends `message` as binary fragments of `piece_bytes`, with its last fragment or without.
bool send_fragments(WsTestClient& ws, std::span<const std::uint8_t> message, std::size_t piece_bytes,
                    bool finish) {
    // The first piece is marked as binary (0x2) and the later ones as continuations (0x0), as
    // WebSocket fragments must be. piece_bytes must not be zero, or the loop would never advance.
    // False means that a send failed, for instance because the server had cut the connection.
    for (std::size_t at = 0; at < message.size(); at += piece_bytes) {
        const auto piece = message.subspan(at, std::min(piece_bytes, message.size() - at));
        const bool last = at + piece.size() == message.size();
        // Without `finish` the final piece is held back, so the server has received nearly
        // everything and goes on waiting for an end that does not come.
        if (last && !finish) break;
        Bytes header = WsTestClient::frame_header(at == 0 ? 0x2 : 0x0, piece.size(), true);
        if (!last) header[0] &= 0x7F;  // more fragments follow
        if (!ws.send_raw(header) || !ws.send_raw(piece)) return false;
    }
    return true;
}

TEST(TechHostileClient, LargeMessagesOfManyClientsStayWithinTheBudget) {
    // A frame whose one tile is 96 MiB of bytes that are no JPEG, sent in fragments of 1 MiB.
    constexpr std::size_t kPiece = 1 << 20;
    // Encoded once and shared by the six senders, which only read it. Their messages together come
    // to more than 576 MiB.
    auto message = encode_client_msg(frame(7, 640, 480, {Tile{0, 0, 8, 8, Bytes(96 * kPiece, 1)}}));
    ASSERT_TRUE(message);
    // Finished frames get time enough for a loaded machine; unfinished ones are cut soon.
    struct Case {
        const char* name;
        bool finish;
        std::chrono::seconds message_time_limit;
    } cases[] = {{"frames of 96 MiB", true, 120s}, {"messages of 1 MiB fragments that never end", false, 3s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so that memory and connections left from the finished frames
        // cannot affect the unfinished ones.
        TechServer server(ConnectionLimits{.message_time_limit = c.message_time_limit});
        SessionClient session(server);
        std::vector<std::unique_ptr<Client>> hostile;
        for (int i = 0; i < 6; ++i)
            hostile.push_back(std::make_unique<Client>(server, fmt::format("800 000 {:03}", i)));
        const long rise = peak_rise_during([&] {
            // One thread per client lets the messages grow in the server side by side; sent in
            // turn, one could be released before the next began. The result of sending is ignored
            // because the server may cut a connection midway. The threads are joined before the
            // replies are read, so each socket is used by one thread at a time.
            std::vector<std::thread> senders;
            for (auto& client : hostile)
                senders.emplace_back(
                    [&, ws = &client->ws] { send_fragments(*ws, *message, kPiece, c.finish); });
            for (auto& sender : senders) sender.join();
            EXPECT_TRUE(session.frame_goes_through(server));
            for (auto& client : hostile) {
                if (c.finish) {
                    // Kept or not for want of memory, every frame is acknowledged.
                    EXPECT_TRUE(is_frame_ack(client->ws.receive_tech_msg(30s), 7));
                } else {
                    EXPECT_TRUE(client->ws.wait_closed(30s));  // cut once its time is up
                }
            }
        });
        std::printf("[ memory ] 6 clients, %s: peak rose by %ld KiB\n", c.name, rise);
        if (test::kResidentSizeFollowsTheHeap) {
            EXPECT_LT(rise, kBoundKib);
        }
        // Asked again after the large messages are over: the client in session must still get its
        // image through.
        EXPECT_TRUE(session.frame_goes_through(server));
    }
}

TEST(TechHostileClient, RegisteredClientsAreBounded) {
    TechServer server;
    std::vector<std::unique_ptr<Client>> clients;
    for (std::size_t i = 0; i < kMaxRegisteredClients; ++i)
        clients.push_back(std::make_unique<Client>(server, fmt::format("900 {:03} 000", i)));
    // Each refused client sends a valid Hello, so it is the number of registered clients that
    // turns it away. Three refusals must leave a single log line, or repeated attempts could fill
    // the log.
    for (int extra = 0; extra < 3; ++extra) {
        WsTestClient ws(server.port());
        ASSERT_TRUE(ws.send_client_msg(test::hello("999 999 999")));
        EXPECT_TRUE(ws.wait_closed(10s));
    }
    const std::string line =
        fmt::format("Conexão recusada: clientes conectados demais ({})", kMaxRegisteredClients);
    EXPECT_TRUE(server.logged(line));
    EXPECT_EQ(server.with_state(
                  [&](TechState& s) { return std::count(s.log_lines.begin(), s.log_lines.end(), line); }),
              1);
    clients.pop_back();
    // The server notices a closed connection a little later. Without this wait the newcomer could
    // arrive while the list is still full and be refused.
    ASSERT_TRUE(server.eventually([](TechState& s) { return s.clients.size() < kMaxRegisteredClients; }));
    Client newcomer(server, "999 999 998");
    EXPECT_NE(newcomer.connection, 0u);
}

TEST(TechHostileClient, AcceptWaitsWhileDescriptorsRunOut) {
    // The long timeouts and the high max_pending keep the server from closing waiting connections,
    // which would give descriptors back and end the shortage early.
    TechServer server(
        ConnectionLimits{.handshake_timeout = 60s, .hello_timeout = 60s, .max_pending = 10'000});
    Client bystander(server, "500 000 005");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const auto starved_lines = [&] {
        return server.with_state([](TechState& s) {
            return std::count_if(s.log_lines.begin(), s.log_lines.end(), [](const std::string& line) {
                return line.starts_with("Não foi possível aceitar uma conexão: ");
            });
        });
    };
    // The server shares this process's descriptors. While they are out nothing else runs here:
    // the sanitizers themselves need a descriptor for some of their checks. (What waiting saves
    // over retrying at once is measured by bench/accept_starved_bench.)
    bool logged = false;
    // Results are only stored while descriptors are short; the expectations that may print or open
    // something come after the limit is restored.
    bool repeated = false;
    {
        rlimit lowered = saved;
        // Room for about 40 more descriptors, while 40 connections need 80, one at each end. The
        // flood may therefore get fewer sockets than it asks for, and its size is not checked.
        lowered.rlim_cur = open_descriptors() + 40;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        // Each connection takes a descriptor here and one in the server once accepted: the server
        // runs out, and the rest wait in the listen queue.
        SilentSockets flood(server.port(), 40);
        logged = wait_until([&] { return starved_lines() > 0; }, 10s, 10ms);
        // Several back-off rounds pass while starved; the line is not written again for them.
        repeated = wait_until([&] { return starved_lines() > 1; }, 500ms, 10ms);
        // Restored before the block ends, hence before the flood's sockets close, and ahead of the
        // expectations below.
        setrlimit(RLIMIT_NOFILE, &saved);
    }
    EXPECT_TRUE(logged) << "running out of descriptors was not logged";
    EXPECT_FALSE(repeated) << "the line was logged again while still out of descriptors";
    EXPECT_TRUE(is_frame_ack(bystander.sync(1), 1));
    // Besides the old connection still answering, a new one must be accepted and registered, which
    // shows that accepting resumed after the shortage.
    WsTestClient newcomer(server.port());
    ASSERT_TRUE(newcomer.ok());
    ASSERT_TRUE(newcomer.send_client_msg(test::hello("500 000 006")));
    EXPECT_TRUE(server.connection_of("500 000 006"));
}

}  // namespace
}  // namespace tarvo::tech
