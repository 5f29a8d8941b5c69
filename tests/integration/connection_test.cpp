#include "client/network/connection.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "client/files/incoming_file.hpp"
#include "client/session/consent.hpp"
#include "client/session/session.hpp"
#include "client/window/client_window_wake.hpp"
#include "platform/file_descriptor.hpp"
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
        // A detached sender (the session-ended thread) may still hold the connection's queue for a
        // moment after its message arrived; the queue must go before the runtime it lives on.
        wait_until(
            [&] {
                std::lock_guard lock(shared_->outgoing_mutex);
                return shared_->outgoing_tx.use_count() <= kQueueHoldersOfTheConnection;
            },
            kWait);
        runtime_.reset();
        register_client_window_waker(nullptr);
    }

    void start(const std::string& url, ConnectionTimings timings = {kPing, kPause}) {
        shared_->server_url = url;
        runtime_.emplace(url, shared_, services_ptr_, timings);
    }
    void clear_statuses() {
        std::lock_guard lock(statuses_mutex_);
        statuses_.clear();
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

    // The slot and the connection task.
    static constexpr long kQueueHoldersOfTheConnection = 2;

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

// Short limits for the tests; the program's are far longer (connection.hpp).
ConnectionTimings short_limits() {
    ConnectionTimings timings{kPing, kPause};
    timings.connect_limit = 300ms;
    timings.tls_limit = 300ms;
    timings.upgrade_limit = 300ms;
    timings.silence_limit = 2s;  // room for a loaded machine's late pongs
    return timings;
}

// A listening port whose accept queue is full: a further TCP connect waits for an answer that
// never comes.
class UnansweredListener {
public:
    UnansweredListener() {
        listener_ = FileDescriptor(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_.get(), 0) != 0 ||
            ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // A backlog of 0 still queues one connection; two fillers leave no room.
        for (auto& filler : fillers_) {
            filler = FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
            ::connect(filler.get(), reinterpret_cast<sockaddr*>(&address), length);
        }
    }
    std::uint16_t port() const { return port_; }

private:
    FileDescriptor listener_;
    FileDescriptor fillers_[2];
    std::uint16_t port_ = 0;
};

// A stalled relay: every dialling step has its time limit, and each counts as offline and redials.
TEST_F(Connection, StalledDialStepsCountAsOfflineAndRedial) {
    test::WsTestServer silent;
    silent.answer_nothing(true);
    UnansweredListener unanswered;
    ASSERT_NE(unanswered.port(), 0);
    const struct {
        const char* label;
        std::string url;
        bool accepts_tcp;
    } cases[] = {
        {"TCP connect", fmt::format("ws://127.0.0.1:{}/", unanswered.port()), false},
        {"TLS handshake", fmt::format("wss://127.0.0.1:{}/", silent.port()), true},
        {"WebSocket upgrade", fmt::format("ws://127.0.0.1:{}/", silent.port()), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        clear_statuses();
        const int accepted_before = silent.tcp_accepted_count();
        start(c.url, short_limits());
        ASSERT_TRUE(wait_for_status(kOffline, 2));
        runtime_.reset();
        auto changes = statuses();
        ASSERT_GE(changes.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(changes[i].text, i % 2 ? kOffline : kConnecting);
        if (c.accepts_tcp) {
            EXPECT_GE(silent.tcp_accepted_count() - accepted_before, 2);
        }
    }
}

// Nothing at all from the server, not even pongs: the connection is lost and dialled again. A
// quiet server that answers pings stays connected.
TEST_F(Connection, ASilentConnectionIsLostAndRedialled) {
    test::WsTestServer server;
    start(server.url(), short_limits());
    auto quiet = server.accept(kWait);
    ASSERT_TRUE(quiet);
    ASSERT_TRUE(wait_until([&] { return quiet->pings_received() >= 30; }, kWait));  // > 2 silence limits
    const auto texts = status_texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), kConnectionLostText), 0);
    runtime_.reset();

    server.hold_tcp_open(true);
    start(server.url(), short_limits());
    auto silent = server.accept(kWait);
    ASSERT_TRUE(silent);
    start_session(shared_, services_ptr_);
    EXPECT_TRUE(wait_for_status(kConnectionLostText));
    EXPECT_FALSE(shared_->session_active);
    EXPECT_TRUE(silent->wait_closed(kWait));
    EXPECT_TRUE(server.accept(kWait));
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

// Requests back to back with consent remembered: each burst is answered once and starts one session.
TEST_F(Connection, BackToBackRequestsAreAnsweredOnce) {
    test::WsTestServer server;
    shared_->server_url = server.url();
    save_consent(shared_->server_url);
    start(server.url());
    auto connection = server.accept(kWait);
    ASSERT_TRUE(connection);
    expect_hello(*connection, "123 456 789");
    auto send = [&](TechMsg msg) { return connection->send_binary(test::encode_for_client(msg)); };
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(send(TechMsg{TechMsg::RequestSession{"Ana"}}));
        ASSERT_TRUE(wait_until([&] { return shared_->session_active.load(); }, kWait));
        ASSERT_TRUE(send(TechMsg{TechMsg::EndSession{}}));
        ASSERT_TRUE(wait_until([&] { return !shared_->session_active && !shared_->prompt_open; }, kWait));
    }
    // A marker from this thread closes the record: what was queued before it has come.
    ASSERT_TRUE(send_client_msg(*shared_, ClientMsg{ClientMsg::SessionEnded{}}));
    int answers = 0;
    for (;;) {
        auto msg = next_msg(*connection);
        ASSERT_TRUE(msg);
        if (*msg == ClientMsg{ClientMsg::SessionEnded{}}) break;
        EXPECT_EQ(*msg, ClientMsg{ClientMsg::SessionAnswer{true}});
        ++answers;
    }
    EXPECT_EQ(answers, kRounds);
    EXPECT_EQ(shared_->session_generation, 2u * kRounds);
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
