#include <gtest/gtest.h>

#include <fmt/format.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "codec.hpp"
#include "support/tech_server_fixture.hpp"
#include "support/test_jpeg.hpp"
#include "support/tmpfs_mount.hpp"
#include "support/ws_test_client.hpp"
#include "tech/client_queue.hpp"
#include "tech/server/client_message_handler.hpp"
#include "tech/server/local_server.hpp"
#include "tech/tech_state.hpp"
#include "ws_teardown_limit.hpp"

namespace tarvo::tech {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using asio::ip::tcp;
using namespace std::chrono_literals;
using test::answer;
using test::Client;
using test::frame;
using test::hello;
using test::is_end_session;
using test::is_frame_ack;
using test::TechServer;
using test::WsTestClient;

TEST(TechServer, RegistersOnHelloPingsAtOnceAndForgetsOnDisconnect) {
    TechServer server;
    {
        Client client(server, "123 456 789", "PC-ANA");
        EXPECT_TRUE(server.logged("Cliente conectado: 123 456 789 (PC-ANA)"));
        server.with_state([&](TechState& s) {
            const auto& entry = s.clients.at(client.connection);
            EXPECT_EQ(entry.username, "ana");
            ASSERT_EQ(entry.monitors.size(), 1u);
            EXPECT_EQ(entry.monitors[0].width, 1920u);
            EXPECT_EQ(entry.session_status, SessionStatus::Idle);
            EXPECT_FALSE(entry.framebuffer);
        });
        client.ws.receive(300ms);
        EXPECT_GE(client.ws.pings_received(), 1);
        server.with_state([&](TechState& s) { s.active_client = client.connection; });
    }
    EXPECT_TRUE(server.logged("Cliente desconectado: 123 456 789 (PC-ANA)"));
    EXPECT_TRUE(server.eventually([](TechState& s) { return s.clients.empty() && !s.active_client; }));
}

TEST(TechServer, SecondHelloKeepsTheRegistrationAndTheSession) {
    TechServer server;
    Client client(server, "111 111 111");
    server.with_state([&](TechState& s) {
        auto& entry = s.clients.at(client.connection);
        entry.session_status = SessionStatus::Active;
        entry.selected_monitor = 2;
        entry.framebuffer.emplace(16, 1);
        entry.frames_received = 9;
        s.active_client = client.connection;
    });
    auto log_before = server.log_size();
    ASSERT_TRUE(client.ws.send_client_msg(hello("999 999 999", "PC-2")));
    EXPECT_TRUE(is_frame_ack(client.sync(1), 1));
    server.with_state([&](TechState& s) {
        const auto& entry = s.clients.at(client.connection);
        EXPECT_EQ(entry.attendance_id, "111 111 111");
        EXPECT_EQ(entry.hostname, "PC-1");
        EXPECT_EQ(entry.session_status, SessionStatus::Active);
        EXPECT_EQ(entry.selected_monitor, 2u);
        EXPECT_EQ(entry.frames_received, 10u);
        EXPECT_EQ(s.active_client, client.connection);
        EXPECT_EQ(s.log_lines.size(), log_before);
    });
}

TEST(TechServer, HelloMustComeFirst) {
    TechServer server;
    {
        WsTestClient ws(server.port());
        ASSERT_TRUE(ws.send_binary(Bytes{0xFF, 0xFF, 0xFF, 0xFF}));  // undecodable: ignored
        ASSERT_TRUE(ws.send_text("texto"));
        ASSERT_TRUE(ws.send_ping());
        ASSERT_TRUE(ws.send_client_msg(hello("222 222 222")));
        EXPECT_TRUE(server.connection_of("222 222 222"));
    }
    ASSERT_TRUE(server.logged("Cliente desconectado: 222 222 222 (PC-1)"));
    for (const ClientMsg& early : {frame(1, 10, 10), ClientMsg{ClientMsg::Monitors{}}}) {
        auto log_before = server.log_size();
        WsTestClient ws(server.port());
        ASSERT_TRUE(ws.send_client_msg(early));
        EXPECT_TRUE(ws.wait_closed());
        EXPECT_EQ(server.log_size(), log_before);
    }
}

TEST(TechServer, SessionAnswers) {
    TechServer server;
    Client first(server, "100 000 001");
    Client second(server, "100 000 002");
    server.with_state([&](TechState& s) {
        s.clients.at(first.connection).selected_monitor = 1;
        s.clients.at(first.connection).framebuffer.emplace(4, 0);
    });
    server.set_status(first.connection, SessionStatus::Requested);
    server.set_status(second.connection, SessionStatus::Requested);

    // The first acceptance starts the session; the second is turned away without a log line.
    ASSERT_TRUE(first.ws.send_client_msg(answer(true)));
    EXPECT_TRUE(server.logged("Sessão iniciada com 100 000 001"));
    server.with_state([&](TechState& s) {
        const auto& entry = s.clients.at(first.connection);
        EXPECT_EQ(entry.session_status, SessionStatus::Active);
        EXPECT_EQ(entry.selected_monitor, 0u);
        EXPECT_FALSE(entry.framebuffer);
        EXPECT_EQ(s.active_client, first.connection);
    });
    auto log_before = server.log_size();
    ASSERT_TRUE(second.ws.send_client_msg(answer(true)));
    EXPECT_TRUE(is_end_session(second.ws.receive_tech_msg()));
    EXPECT_TRUE(is_frame_ack(second.sync(1), 1));
    server.with_state([&](TechState& s) {
        EXPECT_EQ(s.clients.at(second.connection).session_status, SessionStatus::Idle);
        EXPECT_EQ(s.active_client, first.connection);
    });

    // Answers to a withdrawn request: an acceptance is answered with EndSession, a refusal with nothing.
    ASSERT_TRUE(second.ws.send_client_msg(answer(true)));
    EXPECT_TRUE(is_end_session(second.ws.receive_tech_msg()));
    ASSERT_TRUE(second.ws.send_client_msg(answer(false)));
    EXPECT_TRUE(is_frame_ack(second.sync(2), 2));
    EXPECT_EQ(server.log_size(), log_before);

    // An awaited refusal is logged and returns the card to idle.
    server.set_status(second.connection, SessionStatus::Requested);
    ASSERT_TRUE(second.ws.send_client_msg(answer(false)));
    EXPECT_TRUE(server.logged("O cliente 100 000 002 recusou o acesso"));
    server.with_state([&](TechState& s) {
        EXPECT_EQ(s.clients.at(second.connection).session_status, SessionStatus::Idle);
        EXPECT_EQ(s.active_client, first.connection);
    });

    // SessionEnded from a client that is not the active one still idles it and logs.
    server.set_status(second.connection, SessionStatus::Requested);
    ASSERT_TRUE(second.ws.send_client_msg(ClientMsg{ClientMsg::SessionEnded{}}));
    ASSERT_TRUE(server.eventually(
        [&](TechState& s) { return s.clients.at(second.connection).session_status == SessionStatus::Idle; }));
    EXPECT_TRUE(server.logged("O cliente encerrou a sessão"));
    EXPECT_EQ(server.with_state([](TechState& s) { return s.active_client; }), first.connection);

    ASSERT_TRUE(first.ws.send_client_msg(ClientMsg{ClientMsg::SessionEnded{}}));
    EXPECT_TRUE(server.eventually([](TechState& s) { return !s.active_client; }));
}

TEST(TechServer, ASecondAcceptanceEndsTheSessionWhole) {
    struct Case {
        const char* name;
        bool second_answer;
    } cases[] = {{"acceptance", true}, {"refusal", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TechServer server;
        Client client(server, "110 000 001");
        server.set_status(client.connection, SessionStatus::Requested);
        ASSERT_TRUE(client.ws.send_client_msg(answer(true)));
        ASSERT_TRUE(client.ws.send_client_msg(frame(1, 0, 0)));
        ASSERT_TRUE(is_frame_ack(client.ws.receive_tech_msg(), 1));
        ASSERT_EQ(server.with_state([](TechState& s) { return s.active_client; }), client.connection);
        // An answer nobody waits for, from the client in session: the client is told to end,
        // and nothing on this side still says there is a session.
        ASSERT_TRUE(client.ws.send_client_msg(answer(c.second_answer)));
        EXPECT_TRUE(is_end_session(client.ws.receive_tech_msg()));
        EXPECT_TRUE(is_frame_ack(client.sync(2), 2));
        server.with_state([&](TechState& s) {
            EXPECT_EQ(s.clients.at(client.connection).session_status, SessionStatus::Idle);
            EXPECT_FALSE(s.active_client);
        });
        EXPECT_FALSE(active_session(server.state()));
    }
}

// A queue kept full by a client that reads slowly, or not at all.
void fill_queue(ClientQueueSender& queue) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline &&
           queue.try_send(encode_tech_msg_or_empty(TechMsg{TechMsg::Text{std::string(64 * 1024, 't')}}))) {
    }
}

TEST(TechServer, EndSessionGoesAheadOfAFullQueue) {
    TechServer server;
    Client client(server, "120 000 001");
    server.set_status(client.connection, SessionStatus::Requested);
    ASSERT_TRUE(client.ws.send_client_msg(answer(true)));
    ASSERT_TRUE(server.eventually([](TechState& s) { return s.active_client.has_value(); }));
    auto queue = server.with_state([&](TechState& s) { return s.clients.at(client.connection).queue_tx; });
    fill_queue(*queue);
    ASSERT_FALSE(queue->try_send(Bytes{1}));
    send_end_session(*queue);
    // What the socket already held comes first; then the end, before the queue's 256 places.
    std::size_t before_end = 0;
    for (;;) {
        auto message = client.ws.receive_tech_msg(10s);
        ASSERT_TRUE(message);
        if (is_end_session(message)) break;
        ++before_end;
    }
    std::printf("[ queue ] %zu messages came before the end of the session\n", before_end);
    EXPECT_LT(before_end, kClientQueueCapacity);
}

TEST(TechServer, AClientThatReadsNothingIsClosedWhenItsSessionEnds) {
    TechServer server;
    Client client(server, "130 000 001");
    auto queue = server.with_state([&](TechState& s) { return s.clients.at(client.connection).queue_tx; });
    fill_queue(*queue);
    send_end_session(*queue);
    EXPECT_TRUE(server.eventually([](TechState& s) { return s.clients.empty(); }, 30s));
}

TEST(TechServer, LostConnectionEndsTheSession) {
    TechServer server;
    auto client = std::make_unique<Client>(server, "300 000 003", "PC-3");
    server.set_status(client->connection, SessionStatus::Requested);
    ASSERT_TRUE(client->ws.send_client_msg(answer(true)));
    ASSERT_TRUE(server.eventually([](TechState& s) { return s.active_client.has_value(); }));
    client.reset();
    EXPECT_TRUE(server.logged("Cliente desconectado: 300 000 003 (PC-3)"));
    EXPECT_TRUE(server.eventually([](TechState& s) { return !s.active_client && s.clients.empty(); }));
}

TEST(TechServer, FramesAreAppliedCountedAndAcknowledged) {
    TechServer server;
    Client client(server, "400 000 004");
    std::vector<Tile> tiles{Tile{0, 0, 64, 64, test::solid_jpeg(64, 64, Rgba{250, 0, 0, 255})},
                            Tile{64, 0, 64, 32, test::solid_jpeg(64, 32, Rgba{0, 0, 250, 255})}};
    auto message = frame(7, 128, 64, tiles);
    auto encoded = encode_client_msg(message);
    ASSERT_TRUE(encoded);
    ASSERT_TRUE(client.ws.send_binary(*encoded));  // frames apply whatever the session status
    EXPECT_TRUE(is_frame_ack(client.ws.receive_tech_msg(), 7));
    server.with_state([&](TechState& s) {
        const auto& entry = s.clients.at(client.connection);
        ASSERT_TRUE(entry.framebuffer);
        EXPECT_EQ(entry.framebuffer->size(), 128u * 64 * 4);
        EXPECT_EQ(entry.bytes_received, encoded->size());
        EXPECT_EQ(entry.frames_received, 1u);
        EXPECT_NE(entry.frame_version, 0u);
        const auto* blue = &(*entry.framebuffer)[(10 * 128 + 100) * 4];
        EXPECT_GT(blue[2], 200);
        EXPECT_EQ(blue[3], 255);
        const auto* uncovered = &(*entry.framebuffer)[(40 * 128 + 100) * 4];
        EXPECT_EQ(uncovered[3], 0);
    });
}

TEST(TechServer, HostileFramesAreAcknowledgedAndHarmNothing) {
    TechServer server;
    Client client(server, "500 000 005");
    Client bystander(server, "500 000 006");
    Bytes jpeg = test::solid_jpeg(64, 64, Rgba{10, 200, 10, 255});
    Bytes corrupt = jpeg;
    for (std::size_t i = 30; i < corrupt.size(); i += 5) corrupt[i] = 0xFF;
    struct Case {
        const char* name;
        ClientMsg message;
        bool has_image;
    } cases[] = {
        // No image is made for a frame none of whose tiles decodes.
        {"width 0", frame(1, 0, 64, {Tile{0, 0, 64, 64, jpeg}}), false},
        {"height 0", frame(2, 64, 0, {Tile{0, 0, 64, 64, jpeg}}), false},
        {"2^16 x 2^16 pixels", frame(3, 65536, 65536, {Tile{0, 0, 64, 64, jpeg}}), false},
        {"tile outside", frame(4, 100, 100, {Tile{64, 64, 64, 64, jpeg}}), false},
        {"tile of the wrong size", frame(5, 100, 100, {Tile{0, 0, 64, 32, jpeg}}), false},
        {"corrupt jpeg", frame(6, 100, 100, {Tile{0, 0, 64, 64, corrupt}}), false},
        {"cmyk", frame(7, 100, 100, {Tile{0, 0, 64, 64, test::solid_jpeg(64, 64, {}, test::JpegKind::Cmyk)}}),
         false},
        {"grey", frame(8, 100, 100, {Tile{0, 0, 64, 64, test::solid_jpeg(64, 64, {}, test::JpegKind::Grey)}}),
         true},
        {"larger than every monitor", frame(9, 1921, 1080, {Tile{0, 0, 64, 64, jpeg}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(client.ws.send_client_msg(c.message));
        auto ack = client.ws.receive_tech_msg();
        ASSERT_TRUE(ack);
        EXPECT_TRUE(std::holds_alternative<TechMsg::FrameAck>(ack->value));
        EXPECT_EQ(server.with_state(
                      [&](TechState& s) { return s.clients.at(client.connection).framebuffer.has_value(); }),
                  c.has_image);
    }
    // A flood of frames: every one acknowledged, in order.
    for (std::uint64_t seq = 100; seq < 400; ++seq)
        ASSERT_TRUE(client.ws.send_client_msg(frame(seq, 64, 64, {Tile{0, 0, 64, 64, jpeg}})));
    for (std::uint64_t seq = 100; seq < 400; ++seq)
        ASSERT_TRUE(is_frame_ack(client.ws.receive_tech_msg(), seq)) << seq;
    EXPECT_TRUE(is_frame_ack(bystander.sync(1), 1));
}

TEST(TechServer, HostileConnectionsEndWithoutHarm) {
    TechServer server;
    Client bystander(server, "600 000 006");
    auto ids_before = next_connection_id.load();
    {
        // A plain web request: no upgrade, no id, no card, no log line.
        asio::io_context context;
        tcp::socket socket(context);
        socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), server.port()));
        std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        asio::write(socket, asio::buffer(request));
        boost::system::error_code ec;
        char reply[512];
        socket.read_some(asio::buffer(reply), ec);
    }
    struct Case {
        const char* name;
        Bytes raw;
    } cases[] = {
        {"unmasked frame",
         [] {
             Bytes bytes = WsTestClient::frame_header(2, 3, false);
             bytes.insert(bytes.end(), {1, 2, 3});
             return bytes;
         }()},
        {"message over 128 MiB", WsTestClient::frame_header(2, 128ull * 1024 * 1024 + 1, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WsTestClient ws(server.port());
        ASSERT_TRUE(ws.send_client_msg(hello("600 000 007")));
        ASSERT_TRUE(server.connection_of("600 000 007"));
        ASSERT_TRUE(ws.send_raw(c.raw));
        EXPECT_TRUE(ws.wait_closed());
        EXPECT_TRUE(server.eventually([](TechState& s) { return s.clients.size() == 1; }));
    }
    EXPECT_EQ(next_connection_id.load(), ids_before + 2);  // the web request took no id
    EXPECT_TRUE(is_frame_ack(bystander.sync(1), 1));
}

// A client that sends Close and then neither reads nor drops TCP: the technician cuts the link
// itself and lets the client go, instead of waiting for it forever.
TEST(TechServer, ClientThatClosesButKeepsTcpOpenIsLetGo) {
    TechServer server;
    WsTestClient ws(server.port());
    ASSERT_TRUE(ws.send_client_msg(hello("600 000 008")));
    ASSERT_TRUE(server.connection_of("600 000 008"));
    Bytes close_frame = WsTestClient::frame_header(8, 2, true);
    close_frame.insert(close_frame.end(), {0x03, 0xE8});
    ASSERT_TRUE(ws.send_raw(close_frame));
    EXPECT_TRUE(server.eventually([](TechState& s) { return s.clients.empty(); }, kTeardownLimit + 10s));
}

TEST(TechServer, MonitorsInfoAndClipboard) {
    TechServer server;
    Client in_session(server, "700 000 007");
    Client other(server, "700 000 008");
    server.with_state([&](TechState& s) {
        s.clients.at(in_session.connection).selected_monitor = 3;
        s.active_client = in_session.connection;
    });
    std::vector<MonitorInfo> monitors{{"A", 0, 0, 800, 600, true}, {"B", 800, 0, 1024, 768, false}};
    ASSERT_TRUE(in_session.ws.send_client_msg(ClientMsg{ClientMsg::Monitors{monitors}}));
    ASSERT_TRUE(in_session.ws.send_client_msg(ClientMsg{ClientMsg::Clipboard{"do cliente"}}));
    ASSERT_TRUE(other.ws.send_client_msg(ClientMsg{ClientMsg::Clipboard{"de outro"}}));
    ASSERT_TRUE(in_session.ws.send_client_msg(ClientMsg{ClientMsg::Info{""}}));
    ASSERT_TRUE(in_session.ws.send_client_msg(ClientMsg{ClientMsg::Info{"aviso do cliente"}}));
    EXPECT_TRUE(is_frame_ack(in_session.sync(1), 1));
    EXPECT_TRUE(is_frame_ack(other.sync(1), 1));
    server.with_state([&](TechState& s) {
        EXPECT_EQ(s.clients.at(in_session.connection).monitors, monitors);
        EXPECT_EQ(s.clients.at(in_session.connection).selected_monitor, 3u);
        EXPECT_EQ(s.last_clipboard, "do cliente");
        ASSERT_GE(s.log_lines.size(), 2u);
        EXPECT_EQ(s.log_lines[s.log_lines.size() - 2], "Mensagem do cliente 700 000 007: ");
        EXPECT_EQ(s.log_lines.back(), "Mensagem do cliente 700 000 007: aviso do cliente");
    });

    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(other.ws.send_client_msg(ClientMsg{ClientMsg::Info{"linha " + std::to_string(i)}}));
    EXPECT_TRUE(is_frame_ack(other.sync(2), 2));
    server.with_state([&](TechState& s) {
        EXPECT_EQ(s.log_lines.size(), kMaxLogLines);
        EXPECT_EQ(s.log_lines.front(), "Mensagem do cliente 700 000 008: linha 10");
        EXPECT_EQ(s.log_lines.back(), "Mensagem do cliente 700 000 008: linha 49");
    });
}

TEST(TechServer, FullQueueDropsWindowMessagesWhileTheAcknowledgementWaits) {
    TechServer server;
    Client client(server, "800 000 008");
    auto queue = server.with_state([&](TechState& s) { return s.clients.at(client.connection).queue_tx; });
    // The client reads nothing, so socket buffers fill up and then the queue's 256 places.
    Bytes big(64 * 1024, 0);
    std::size_t queued = 0;
    bool dropped = false;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!dropped && std::chrono::steady_clock::now() < deadline) {
        TechMsg text{TechMsg::Text{std::string(64 * 1024, static_cast<char>('a' + queued % 26))}};
        auto encoded = encode_tech_msg_or_empty(text);
        if (queue->try_send(encoded)) {
            ++queued;
        } else {
            dropped = true;
        }
    }
    ASSERT_TRUE(dropped);
    send_tech_msg(*queue, TechMsg{TechMsg::RequestKeyframe{}});  // returns at once, lost
    ASSERT_TRUE(client.ws.send_client_msg(frame(42, 0, 0)));
    std::size_t texts = 0;
    for (;;) {
        auto message = client.ws.receive_tech_msg(10s);
        ASSERT_TRUE(message);
        if (std::holds_alternative<TechMsg::Text>(message->value)) {
            ++texts;
            continue;
        }
        EXPECT_TRUE(is_frame_ack(message, 42));
        break;
    }
    EXPECT_EQ(texts, queued);
}

TEST(LocalServer, APortInUseIsLoggedOnceAndTheThreadEnds) {
    asio::io_context context;
    tcp::acceptor holder(context, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    auto port = holder.local_endpoint().port();
    auto state = std::make_shared<TechState>();
    server_thread(state, port);  // returns once binding has failed
    ASSERT_EQ(state->log_lines.size(), 1u);
    EXPECT_EQ(state->log_lines[0], "Não foi possível abrir a porta " + std::to_string(port) +
                                       ": Address already in use (os error 98)");
}

TEST(LocalServer, PortZeroLetsTheSystemChooseAndLogsZero) {
    asio::io_context context;
    auto state = std::make_shared<TechState>();
    asio::co_spawn(context, local_server(state, 0), asio::detached);
    context.run_for(500ms);
    ASSERT_EQ(state->log_lines.size(), 1u);
    EXPECT_EQ(state->log_lines[0], "Servidor local ativo em 127.0.0.1:0");
}

class ReceivedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::temp_directory_path() / ("tarvo-files-" + std::to_string(::getpid()));
        fs::remove_all(home_);
        fs::create_directories(home_ / ".config");
        // GLib reads the Downloads folder from user-dirs.dirs under XDG_CONFIG_HOME.
        std::ofstream(home_ / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Baixados\"\n";
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
        folder_ = home_ / "Baixados" / "Tarvo";
    }
    void TearDown() override { fs::remove_all(home_); }

    static std::string content(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static ClientMsg start(std::uint64_t id, std::string name, std::uint64_t size = 999) {
        return ClientMsg{ClientMsg::FileStart{id, std::move(name), size}};
    }
    static ClientMsg chunk(std::uint64_t id, std::string_view data) {
        return ClientMsg{ClientMsg::FileChunk{id, Bytes(data.begin(), data.end())}};
    }
    static ClientMsg end(std::uint64_t id) { return ClientMsg{ClientMsg::FileEnd{id}}; }

    fs::path home_;
    fs::path folder_;
};

TEST_F(ReceivedFiles, FilesFromAClientWithoutSessionAreStoredUnderSafeUniqueNames) {
    TechServer server;
    Client client(server, "900 000 009");
    for (const ClientMsg& m : {start(1, "C:\\Users\\x\\..\\relatório.txt"), chunk(1, "olá "),
                               chunk(2, "perdido"), chunk(1, "mundo"), end(1), end(77)})
        ASSERT_TRUE(client.ws.send_client_msg(m));
    ASSERT_TRUE(server.logged("Recebendo arquivo: relatório.txt"));
    ASSERT_TRUE(server.logged("Arquivo salvo em " + (folder_ / "relatório.txt").string()));
    EXPECT_EQ(content(folder_ / "relatório.txt"), "olá mundo");

    // The same name again gets a numbered name; the log shows the plain name first.
    for (const ClientMsg& m : {start(3, "relatório.txt"), chunk(3, "segundo"), end(3)})
        ASSERT_TRUE(client.ws.send_client_msg(m));
    ASSERT_TRUE(server.logged("Arquivo salvo em " + (folder_ / "relatório (1).txt").string()));
    EXPECT_EQ(content(folder_ / "relatório (1).txt"), "segundo");

    // A FileStart that reuses an open id ends the first transfer unfinished: its part goes.
    for (const ClientMsg& m :
         {start(4, "../../a.bin"), chunk(4, "parte"), start(4, "b.bin"), chunk(4, "novo"), end(4)})
        ASSERT_TRUE(client.ws.send_client_msg(m));
    ASSERT_TRUE(server.logged("Arquivo salvo em " + (folder_ / "b.bin").string()));
    EXPECT_TRUE(server.logged("Arquivo não recebido: a.bin (transferência interrompida)"));
    EXPECT_FALSE(fs::exists(folder_ / "a.bin"));
    EXPECT_EQ(content(folder_ / "b.bin"), "novo");
    EXPECT_FALSE(fs::exists(home_ / "a.bin"));

    // Forbidden characters are replaced; a name of only dots becomes "arquivo".
    for (const ClientMsg& m : {start(5, "a<b>:c?.txt"), end(5), start(6, "..."), end(6)})
        ASSERT_TRUE(client.ws.send_client_msg(m));
    EXPECT_TRUE(server.logged("Arquivo salvo em " + (folder_ / "a_b__c_.txt").string()));
    EXPECT_TRUE(server.logged("Arquivo salvo em " + (folder_ / "arquivo").string()));
}

TEST_F(ReceivedFiles, AFileCutByADisconnectIsRemovedAndLogged) {
    TechServer server;
    {
        Client client(server, "900 000 010");
        ASSERT_TRUE(client.ws.send_client_msg(start(1, "setup.exe", 3'000'000)));
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(client.ws.send_client_msg(chunk(1, std::string(262'144, 's'))));
        ASSERT_TRUE(client.ws.send_client_msg(ClientMsg{ClientMsg::Info{"metade enviada"}}));
        ASSERT_TRUE(server.logged("Mensagem do cliente 900 000 010: metade enviada"));
        EXPECT_FALSE(fs::exists(folder_ / "setup.exe"));
    }
    EXPECT_TRUE(server.logged("Arquivo não recebido: setup.exe (transferência interrompida)"));
    EXPECT_TRUE(server.logged("Cliente desconectado: 900 000 010 (PC-1)"));
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(ReceivedFiles, ASessionEndDoesNotCutAFileFromTheClient) {
    // Files are taken from any connected client, so the end of its session leaves the transfer whole.
    TechServer server;
    Client client(server, "900 000 011");
    server.set_status(client.connection, SessionStatus::Requested);
    ASSERT_TRUE(client.ws.send_client_msg(answer(true)));
    ASSERT_TRUE(server.logged("Sessão iniciada com 900 000 011"));
    for (const ClientMsg& m : {start(2, "fotos.zip"), chunk(2, "antes "),
                               ClientMsg{ClientMsg::SessionEnded{}}, chunk(2, "depois"), end(2)})
        ASSERT_TRUE(client.ws.send_client_msg(m));
    ASSERT_TRUE(server.logged("O cliente encerrou a sessão"));
    ASSERT_TRUE(server.logged("Arquivo salvo em " + (folder_ / "fotos.zip").string()));
    EXPECT_EQ(content(folder_ / "fotos.zip"), "antes depois");
}

TEST_F(ReceivedFiles, AFullDiskFailsTheTransferInTheLogAndKeepsNoPart) {
    std::string why;
    auto mount = test::TmpfsMount::mount(folder_, 72ull << 20, why);
    if (!mount) GTEST_SKIP() << test::kTmpfsRefused << why;
    TechServer server;
    Client client(server, "900 000 012");
    // 8 MiB fit above the margin; 10 MB announced as 0 bytes do not.
    ASSERT_TRUE(client.ws.send_client_msg(start(3, "contrato.pdf", 0)));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(client.ws.send_client_msg(chunk(3, std::string(262'144, 'c'))));
    for (const ClientMsg& m : {end(3), start(4, "nota.txt"), chunk(4, "cabe"), end(4)})
        ASSERT_TRUE(client.ws.send_client_msg(m));
    ASSERT_TRUE(server.logged("Arquivo salvo em " + (folder_ / "nota.txt").string()));
    EXPECT_TRUE(server.logged("Arquivo não recebido: contrato.pdf (espaço em disco insuficiente)"));
    server.with_state([&](TechState& s) {
        for (const auto& line : s.log_lines)
            EXPECT_FALSE(line.starts_with("Arquivo salvo") && line.find("contrato") != std::string::npos)
                << line;
    });
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder_), fs::directory_iterator()),
              std::vector<fs::path>{folder_ / "nota.txt"});
}

}  // namespace
}  // namespace tarvo::tech

namespace tarvo::tech {
namespace {

TEST_F(ReceivedFiles, OpenTransfersPerConnectionAreBounded) {
    TechServer server;
    Client client(server, "900 000 010");
    for (std::uint64_t id = 1; id <= 40; ++id) ASSERT_TRUE(client.ws.send_client_msg(start(id, "f.bin")));
    EXPECT_TRUE(is_frame_ack(client.sync(1), 1));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_)) ++files;
    EXPECT_EQ(files, kMaxOpenTransfers);
    EXPECT_TRUE(server.logged("Arquivo recusado: transferências simultâneas demais deste cliente"));
    auto refusals = server.with_state([](TechState& s) {
        return std::count(s.log_lines.begin(), s.log_lines.end(),
                          "Arquivo recusado: transferências simultâneas demais deste cliente");
    });
    EXPECT_EQ(refusals, 1);
    // An open transfer may still end, and then another may start.
    for (const ClientMsg& m : {end(1), start(41, "g.bin")}) ASSERT_TRUE(client.ws.send_client_msg(m));
    ASSERT_TRUE(server.logged("Recebendo arquivo: g.bin"));
}

TEST_F(ReceivedFiles, OpenTransfersOfAllConnectionsTogetherAreBounded) {
    TechServer server;
    std::vector<std::unique_ptr<Client>> clients;
    for (int c = 0; c < 5; ++c) {
        clients.push_back(std::make_unique<Client>(server, fmt::format("910 000 {:03}", c)));
        for (std::uint64_t id = 1; id <= kMaxOpenTransfers; ++id)
            ASSERT_TRUE(clients.back()->ws.send_client_msg(start(id, "f.bin")));
        EXPECT_TRUE(is_frame_ack(clients.back()->sync(1), 1));
    }
    auto files_now = [&] {
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_)) ++files;
        return files;
    };
    EXPECT_EQ(files_now(), kMaxOpenTransfersInAll);
    auto refusals = server.with_state([](TechState& s) {
        return std::count(s.log_lines.begin(), s.log_lines.end(),
                          "Arquivo recusado: transferências simultâneas demais");
    });
    EXPECT_EQ(refusals, 1);
    // Once a connection with open transfers is gone, others may start again.
    clients.front()->ws.close();
    ASSERT_TRUE(server.eventually([](TechState& s) { return s.clients.size() == 4; }, 10s));
    ASSERT_TRUE(clients.back()->ws.send_client_msg(start(100, "g.bin")));
    EXPECT_TRUE(server.logged("Recebendo arquivo: g.bin"));
}

}  // namespace
}  // namespace tarvo::tech
