// The real binary in the client role against a test server: the consent question, the consent
// file, and what it says when its window is closed.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "support/tarvo_roles.hpp"
#include "support/test_folders.hpp"
#include "support/wait.hpp"
#include "support/ws_test_server.hpp"
#include "support/x_probe.hpp"
#include "support/xvfb.hpp"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

// Plays the technician's side with a WsTestServer while the real client runs on an X display
// shared by the whole suite. A test calls start(), then connect(), which fills window_ and
// connection_; request_session(), next_msg() and question() use these without checking them, so
// they must come later. Answers are read from the connection, the consent question is found among
// the display's windows, and the remembered consent is read from the test's own home folder.
class ClientRole : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xvfb_ = std::make_unique<Xvfb>(); }
    static void TearDownTestSuite() { xvfb_.reset(); }
    void SetUp() override { ASSERT_TRUE(xvfb_->ok()); }
    // The test body's RoleProcess is a local, so it is already destroyed when the log is searched
    // here.
    void TearDown() override { EXPECT_TRUE(sanitizer_reports(log_).empty()); }

    const std::string& display() const { return xvfb_->display(); }
    std::filesystem::path consent_file() const {
        return home_.local_app_data() / "Tarvo" / "consentimento.txt";
    }

    RoleProcess start() {
        return start_client_role({.display = display(), .server_url = url_, .home = &home_, .log = log_});
    }

    // The client window, and the connection once it has said Hello.
    void connect(RoleProcess& client) {
        ASSERT_TRUE(client.process.started());
        window_ = wait_for_window(display(), viewable(with_name("Tarvo")), 30s);
        ASSERT_TRUE(window_);
        // The server was listening before the client started, so the connection may already be
        // waiting here. Taking the Hello below leaves next_msg() to return whatever the client
        // says after it.
        connection_ = server_.accept(30s);
        ASSERT_TRUE(connection_);
        auto hello = next_msg();
        ASSERT_TRUE(hello && std::holds_alternative<ClientMsg::Hello>(hello->value));
    }

    // The next message that is not a screen update.
    std::optional<ClientMsg> next_msg() {
        // Frames and monitor lists come at moments a test cannot predict, so they are skipped; any
        // other message is returned, so an unexpected one fails the caller's comparison. The 15 s
        // apply to each receive, not to the whole call. Nothing received and bytes that do not
        // decode both give nullopt.
        for (;;) {
            auto message = connection_->receive(15s);
            if (!message) return std::nullopt;
            auto msg = decode_from_client(*message);
            if (!msg) return std::nullopt;
            if (!std::holds_alternative<ClientMsg::Frame>(msg->value) &&
                !std::holds_alternative<ClientMsg::Monitors>(msg->value))
                return msg;
        }
    }

    // A viewable window named "Tarvo" other than the client window: the question.
    std::optional<XWindowInfo> question() {
        // The dialog has the same title as the client window, so only the id tells them apart.
        for (const auto& window : list_windows(display()))
            if (window.viewable && window.name == "Tarvo" && window.id != window_->id) return window;
        return std::nullopt;
    }

    void request_session() {
        ASSERT_TRUE(
            connection_->send_binary(encode_for_client(TechMsg{TechMsg::RequestSession{"Ana Suporte"}})));
    }

    static inline std::unique_ptr<Xvfb> xvfb_;
    TestHome home_{"client-role"};
    // Named after the running test, so that TearDown reads only this test's reports.
    std::filesystem::path log_ = artifacts_dir(current_test_name()) / "client.log";
    WsTestServer server_;
    // Built from server_, so it must stay declared after it. The client gets this exact string,
    // and the consent file is compared with it.
    std::string url_ = server_.url("127.0.0.1", "/ws");
    std::optional<XWindowInfo> window_;
    std::shared_ptr<WsTestConnection> connection_;
};

TEST_F(ClientRole, YesStartsTheSessionRemembersItAndClosingSaysGoodbye) {
    auto client = start();
    connect(client);
    request_session();
    std::optional<XWindowInfo> dialog;
    // The assignment keeps the window that ended the wait, as its id is needed for the focus.
    ASSERT_TRUE(wait_until([&] { return (dialog = question()).has_value(); }, 20s));
    // press_keys names only a display, not a window, so the dialog needs the focus first.
    focus_window(display(), dialog->id);
    press_keys(display(), {"Return"});  // Yes is the default

    EXPECT_EQ(next_msg(), ClientMsg{ClientMsg::SessionAnswer{true}});
    // Read without a wait as soon as the answer has arrived: the client has to write the file
    // before it sends the Yes.
    std::ifstream in(consent_file());
    std::string saved_url;
    std::getline(in, saved_url);
    EXPECT_EQ(saved_url, url_);

    ASSERT_TRUE(request_close(display(), window_->id));
    EXPECT_EQ(next_msg(), ClientMsg{ClientMsg::SessionEnded{}});
    EXPECT_EQ(client.process.wait_for_exit(10s), 0);
    EXPECT_TRUE(std::filesystem::exists(consent_file()));  // closing keeps the consent
}

// A question belongs to its request: the technician taking the request back, or its connection
// ending, takes the question off the screen unanswered; the technician's next request is asked
// again and its Yes starts the session.
TEST_F(ClientRole, AWithdrawnRequestTakesItsQuestionAwayAndTheNextOneIsAsked) {
    // Both cases run one after the other in the same client process, so the second also shows that
    // a withdrawn question does not stop a new one.
    const struct {
        const char* label;
        bool drop_connection;
    } cases[] = {{"Cancelar", false}, {"connection ended", true}};
    auto client = start();
    connect(client);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        request_session();
        ASSERT_TRUE(wait_until([&] { return question().has_value(); }, 20s));
        if (c.drop_connection) {
            connection_->drop();
            // The client reconnects by itself and says Hello again. connection_ must be replaced,
            // because the next request has to go out on the new connection; the window stays the
            // same.
            connection_ = server_.accept(30s);
            ASSERT_TRUE(connection_);
            auto hello = next_msg();
            ASSERT_TRUE(hello && std::holds_alternative<ClientMsg::Hello>(hello->value));
        } else {
            ASSERT_TRUE(connection_->send_binary(encode_for_client(TechMsg{TechMsg::EndSession{}})));
        }
        EXPECT_TRUE(wait_until([&] { return !question().has_value(); }, 20s));
        // A withdrawn question is no Yes. A file left here would also let the next request through
        // without a question.
        EXPECT_FALSE(std::filesystem::exists(consent_file()));
    }

    request_session();
    std::optional<XWindowInfo> dialog;
    ASSERT_TRUE(wait_until([&] { return (dialog = question()).has_value(); }, 20s));
    focus_window(display(), dialog->id);
    press_keys(display(), {"Return"});
    // next_msg() skips only frames and monitor lists, so a No sent on this connection when the
    // question vanished would show up here.
    EXPECT_EQ(next_msg(), ClientMsg{ClientMsg::SessionAnswer{true}});  // the first answer of all
    EXPECT_TRUE(std::filesystem::exists(consent_file()));
    ASSERT_TRUE(request_close(display(), window_->id));
    EXPECT_EQ(client.process.wait_for_exit(10s), 0);
}

TEST_F(ClientRole, RecentConsentAcceptsWithoutAsking) {
    std::filesystem::create_directories(consent_file().parent_path());
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The file's two lines are the server URL and the time of the consent in Unix seconds, here
    // one minute ago. It is written before the client starts.
    std::ofstream(consent_file()) << fmt::format("{}\n{}\n", url_, now - 60);

    auto client = start();
    connect(client);
    request_session();
    EXPECT_EQ(next_msg(), ClientMsg{ClientMsg::SessionAnswer{true}});
    // Checked after the answer has arrived, when a question would already have had to be on screen
    // to be answered.
    EXPECT_FALSE(question());
    ASSERT_TRUE(request_close(display(), window_->id));
    EXPECT_EQ(client.process.wait_for_exit(10s), 0);
}

TEST_F(ClientRole, ClosingWithoutSessionLeavesAtOnceWithoutAWord) {
    auto client = start();
    connect(client);
    ASSERT_TRUE(request_close(display(), window_->id));
    EXPECT_EQ(client.process.wait_for_exit(10s), 0);
    EXPECT_TRUE(connection_->wait_closed(10s));
    // The connection is already closed, so nothing more can arrive and a zero wait is enough to
    // take what is left.
    auto last = connection_->receive(0ms);
    // Both an empty queue and some other message pass; only a SessionEnded fails, as there was no
    // session to end.
    EXPECT_FALSE(last && decode_from_client(*last) == ClientMsg{ClientMsg::SessionEnded{}});
}

}  // namespace
}  // namespace tarvo::test
