#include "client/network/connection.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "client/files/incoming_file.hpp"
#include "client/session/consent.hpp"
#include "client/session/session.hpp"
#include "client/window/client_window_wake.hpp"
#include "support/client_fixture.hpp"
#include "support/test_certificates.hpp"
#include "support/wait.hpp"
#include "support/ws_test_server.hpp"
#include "ws_teardown_limit.hpp"

namespace tarvo::client {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Framing;
using test::wait_until;

constexpr auto kPing = 150ms;
constexpr auto kPause = 400ms;
constexpr auto kWait = 10s;
constexpr std::string_view kConnecting = "Conectando ao técnico...";
constexpr std::string_view kOffline = "Técnico offline. Tentando novamente...";
constexpr std::string_view kWaiting = "Conectado. Aguardando o técnico iniciar o atendimento.";

struct StatusChange {
    std::string text;
    Clock::time_point at;
};

// The client's connection against a test server, every status change recorded as the window
// would see it.
class Connection : public test::ClientFixture {
protected:
    Connection() {
        register_client_window_waker([this] {
            std::lock_guard lock(statuses_mutex_);
            statuses_.push_back({status_text(*shared_), Clock::now()});
        });
    }
    ~Connection() override {
        runtime_.reset();
        register_client_window_waker(nullptr);
    }

    void start(const std::string& url) {
        shared_->server_url = url;
        runtime_.emplace(url, shared_, services_ptr_, ConnectionTimings{kPing, kPause});
    }

    std::vector<StatusChange> statuses() {
        std::lock_guard lock(statuses_mutex_);
        return statuses_;
    }
    std::vector<std::string> status_texts() {
        std::vector<std::string> texts;
        for (auto& change : statuses()) texts.push_back(change.text);
        return texts;
    }
    bool wait_for_status(std::string_view text, std::size_t occurrences = 1) {
        return wait_until(
            [&] {
                auto texts = status_texts();
                return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text)) >= occurrences;
            },
            kWait);
    }

    // The next message that the client sent, decoded.
    static std::optional<ClientMsg> next_msg(test::WsTestConnection& connection) {
        auto message = connection.receive(kWait);
        if (!message) return std::nullopt;
        return test::decode_from_client(*message);
    }

    static void expect_hello(test::WsTestConnection& connection, const std::string& id) {
        auto msg = next_msg(connection);
        ASSERT_TRUE(msg);
        auto* hello = std::get_if<ClientMsg::Hello>(&msg->value);
        ASSERT_TRUE(hello) << "first message index " << msg->value.index();
        EXPECT_EQ(hello->id, id);
    }

    std::mutex statuses_mutex_;
    std::vector<StatusChange> statuses_;
    std::optional<NetworkRuntime> runtime_;
};

TEST_F(Connection, AnnouncesItselfPingsAndWaits) {
    setenv("COMPUTERNAME", "ESTACAO", 1);
    setenv("USERNAME", "maria", 1);
    services_->set_monitors({{"A", 0, 0, 800, 600, true}});
    test::WsTestServer server;
    start(server.url("127.0.0.1", "/ws?sala=1"));
    auto connection = server.accept(kWait);
    ASSERT_TRUE(connection);

    auto msg = next_msg(*connection);
    ASSERT_TRUE(msg);
    EXPECT_EQ(
        *msg,
        (ClientMsg{ClientMsg::Hello{1, "123 456 789", "ESTACAO", "maria", {{"A", 0, 0, 800, 600, true}}}}));
    EXPECT_EQ(connection->request_target(), "/ws?sala=1");
    const auto& fields = connection->request_fields();
    EXPECT_EQ(std::set<std::string>(fields.begin(), fields.end()),
              (std::set<std::string>{"host", "upgrade", "connection", "sec-websocket-key",
                                     "sec-websocket-version"}));

    EXPECT_TRUE(wait_until([&] { return connection->pings_received() >= 3; }, kWait));
    EXPECT_TRUE(wait_for_status(kWaiting));
    EXPECT_EQ(status_texts(), (std::vector<std::string>{std::string(kConnecting), std::string(kWaiting)}));
}

TEST_F(Connection, HelloIsFirstEvenWhileAnotherThreadSends) {
    test::WsTestServer server;
    std::atomic<bool> stop{false};
    std::atomic<int> queued{0};
    std::thread sender([&] {
        while (!stop) {
            if (send_client_msg(*shared_, ClientMsg{ClientMsg::Clipboard{"x"}})) ++queued;
        }
    });
    start(server.url());
    for (int round = 0; round < 3; ++round) {
        auto connection = server.accept(kWait);
        ASSERT_TRUE(connection);
        expect_hello(*connection, "123 456 789");
        ASSERT_TRUE(wait_until([&] { return queued > 0; }, kWait));
        auto second = next_msg(*connection);
        ASSERT_TRUE(second);
        EXPECT_TRUE(std::holds_alternative<ClientMsg::Clipboard>(second->value));
        connection->drop();
        queued = 0;
    }
    stop = true;
    sender.join();
}

TEST_F(Connection, UndialableUrlsAlternateBetweenConnectingAndOffline) {
    std::uint16_t closed_port = 0;
    {
        test::WsTestServer gone;
        closed_port = gone.port();
    }
    for (const std::string& url :
         {fmt::format("ws://127.0.0.1:{}/", closed_port), std::string("http://127.0.0.1:1/"), std::string(""),
          std::string("ws://nao-existe.invalid/")}) {
        SCOPED_TRACE(url);
        {
            std::lock_guard lock(statuses_mutex_);
            statuses_.clear();
        }
        start(url);
        ASSERT_TRUE(wait_for_status(kOffline, 2));
        EXPECT_FALSE(
            send_client_msg(*shared_, ClientMsg{ClientMsg::SessionEnded{}}));  // dropped while offline
        runtime_.reset();

        auto changes = statuses();
        ASSERT_GE(changes.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(changes[i].text, i % 2 ? kOffline : kConnecting);
        EXPECT_GE(changes[2].at - changes[1].at, kPause);  // the pause comes between offline and the redial
    }
}

TEST_F(Connection, ServerCloseEndsTheSessionAndRedialsAfterThePause) {
    test::WsTestServer server;
    start(server.url());
    auto first = server.accept(kWait);
    ASSERT_TRUE(first);
    expect_hello(*first, "123 456 789");
    start_session(shared_, services_ptr_);

    const auto closed_at = Clock::now();
    first->close();
    ASSERT_TRUE(wait_for_status(kConnectionLostText));
    EXPECT_FALSE(shared_->session_active);
    EXPECT_EQ(shared_->session_generation, 2u);

    auto second = server.accept(kWait);
    ASSERT_TRUE(second);
    EXPECT_GE(Clock::now() - closed_at, kPause);
    expect_hello(*second, "123 456 789");
}

TEST_F(Connection, BrokenLinkCountsAsLost) {
    test::WsTestServer server;
    start(server.url());
    auto first = server.accept(kWait);
    ASSERT_TRUE(first);
    first->drop();
    ASSERT_TRUE(wait_for_status(kConnectionLostText));
    ASSERT_TRUE(server.accept(kWait));
}

TEST_F(Connection, RefusedHandshakeCountsAsOffline) {
    test::WsTestServer server;
    server.refuse_handshakes(true);
    start(server.url());
    ASSERT_TRUE(wait_for_status(kOffline, 2));
    EXPECT_EQ(server.accepted_count(), 0);
}

TEST_F(Connection, TextAndUndecodableMessagesAreIgnored) {
    test::WsTestServer server;
    shared_->server_url = server.url();
    save_consent(server.url());
    start(server.url());
    auto connection = server.accept(kWait);
    ASSERT_TRUE(connection);
    expect_hello(*connection, "123 456 789");

    ASSERT_TRUE(connection->send_text("olá"));
    ASSERT_TRUE(connection->send_binary(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1, 2}));
    ASSERT_TRUE(
        connection->send_binary(Bytes(20 * 1024 * 1024, 0xEE), Framing::SmallFrames));  // 20 MiB in frames
    ASSERT_TRUE(connection->send_binary(test::encode_for_client(TechMsg{TechMsg::RequestSession{"Ana"}})));

    auto answer = next_msg(*connection);  // accepted at once: consent is valid
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, ClientMsg{ClientMsg::SessionAnswer{true}});
    EXPECT_TRUE(wait_until([&] { return shared_->session_active.load(); }, kWait));
    EXPECT_EQ(server.accepted_count(), 1);
}

TEST_F(Connection, OversizedMessagesAndFramesEndTheConnection) {
    struct Oversized {
        const char* label;
        std::size_t bytes;
        Framing framing;
    };
    test::WsTestServer server;
    start(server.url());
    for (const auto& c : {Oversized{"frame over 16 MiB", 16 * 1024 * 1024 + 1, Framing::SingleFrame},
                          Oversized{"message over 64 MiB", 64 * 1024 * 1024 + 1, Framing::SmallFrames}}) {
        SCOPED_TRACE(c.label);
        auto connection = server.accept(kWait);
        ASSERT_TRUE(connection);
        connection->send_binary(Bytes(c.bytes, 0x01), c.framing);
        EXPECT_TRUE(connection->wait_closed(kWait));
    }
    EXPECT_TRUE(wait_for_status(kConnectionLostText, 2));
}

// A peer or relay that answers nothing and keeps TCP open after a Close, whoever sent it: the
// client cuts the link itself, ends the session as lost and dials again.
TEST_F(Connection, CloseExchangeWithAPeerThatKeepsTcpOpenIsBounded) {
    struct Trigger {
        const char* label;
        std::function<void(test::WsTestConnection&)> act;
    };
    const Trigger triggers[] = {
        {"Close from the server", [](test::WsTestConnection& c) { c.close(); }},
        {"message over 64 MiB",
         [](test::WsTestConnection& c) {
             c.send_binary(Bytes(64 * 1024 * 1024 + 1, 0x01), Framing::SmallFrames);
         }},
        {"Text with invalid UTF-8", [](test::WsTestConnection& c) { c.send_text("ol\xE1 \xC3\x28"); }},
    };
    test::WsTestServer server;
    server.hold_tcp_open(true);
    start(server.url());
    auto held = server.accept(kWait);
    for (std::size_t i = 0; i < std::size(triggers); ++i) {
        SCOPED_TRACE(triggers[i].label);
        ASSERT_TRUE(held);
        start_session(shared_, services_ptr_);
        ASSERT_TRUE(shared_->session_active);
        server.hold_tcp_open(i + 1 < std::size(triggers));
        triggers[i].act(*held);

        EXPECT_TRUE(held->wait_closed(kTeardownLimit + kWait));  // the client dropped TCP
        EXPECT_TRUE(wait_for_status(kConnectionLostText, i + 1));
        EXPECT_FALSE(shared_->session_active);
        auto next = server.accept(kWait);
        ASSERT_TRUE(next);
        if (i + 1 == std::size(triggers)) expect_hello(*next, "123 456 789");
        held = next;
    }
}

TEST_F(Connection, AnswersAndSessionEndTravelOnTheConnection) {
    test::WsTestServer server;
    start(server.url());
    auto connection = server.accept(kWait);
    ASSERT_TRUE(connection);
    expect_hello(*connection, "123 456 789");

    ASSERT_TRUE(connection->send_binary(test::encode_for_client(TechMsg{TechMsg::RequestSession{"Ana"}})));
    ASSERT_TRUE(services_->wait_for_questions(1, kWait));
    services_->answer(true);
    auto answer = next_msg(*connection);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, ClientMsg{ClientMsg::SessionAnswer{true}});
    ASSERT_TRUE(wait_until([&] { return shared_->session_active.load(); }, kWait));

    user_end_session(shared_, services_ptr_);
    auto ended = next_msg(*connection);
    ASSERT_TRUE(ended);
    EXPECT_EQ(*ended, ClientMsg{ClientMsg::SessionEnded{}});
}

TEST_F(Connection, AFileCutByALostConnectionIsRemovedAndTheUserTold) {
    test::WsTestServer server;
    start(server.url());
    auto connection = server.accept(kWait);
    ASSERT_TRUE(connection);
    expect_hello(*connection, "123 456 789");
    start_session(shared_, services_ptr_);
    auto send = [&](TechMsg msg) { return connection->send_binary(test::encode_for_client(msg)); };
    ASSERT_TRUE(send(TechMsg{TechMsg::FileStart{4, "setup.exe", 3'000'000}}));
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(send(TechMsg{TechMsg::FileChunk{4, Bytes(262'144, 0x5A)}}));
    ASSERT_TRUE(wait_for_status("Recebendo arquivo: setup.exe"));

    connection->drop();
    ASSERT_TRUE(
        wait_for_status("Conexão perdida. Tentando novamente... Arquivo não recebido: setup.exe "
                        "(transferência interrompida)"));
    EXPECT_TRUE(std::filesystem::is_empty(received_files_folder()));
}

class SecureConnection : public Connection {
protected:
    static void SetUpTestSuite() {
        certificates_ = test::make_test_certificates(test::process_home().root() / "certificates");
        if (certificates_) setenv("SSL_CERT_FILE", certificates_->ca_file.c_str(), 1);
    }
    static inline std::optional<test::TestCertificates> certificates_;
};

TEST_F(SecureConnection, DialsWssWithTheHostNameChecked) {
    ASSERT_TRUE(certificates_);
    test::WsTestServer server(certificates_->localhost);
    start(server.url("localhost"));  // resolves to ::1 first on many hosts: every address is tried
    auto connection = server.accept(kWait);
    ASSERT_TRUE(connection);
    expect_hello(*connection, "123 456 789");
}

TEST_F(SecureConnection, CertificateForAnotherHostCountsAsOffline) {
    ASSERT_TRUE(certificates_);
    test::WsTestServer server(certificates_->wrong_host);
    start(server.url("localhost"));
    ASSERT_TRUE(wait_for_status(kOffline, 2));
    EXPECT_EQ(server.accepted_count(), 0);
}

}  // namespace
}  // namespace tarvo::client
