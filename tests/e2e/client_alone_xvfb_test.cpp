// The real client binary against a stand-in technician (a test WebSocket server speaking the
// wire protocol): its greeting, the consent question on its display, the automatic acceptance
// within 24 hours, and the user's own end of a session.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "support/client_window_driver.hpp"
#include "support/tarvo_roles.hpp"
#include "support/wait.hpp"
#include "support/ws_test_server.hpp"
#include "support/x_probe.hpp"
#include "support/xvfb.hpp"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

class ClientAloneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok());
        client_ = start_client_role({.display = xvfb_.display(),
                                     .server_url = url_,
                                     .computer_name = "PC-TESTE",
                                     .user_name = "maria",
                                     .home = &home_,
                                     .log = artifacts_ / "client.log"});
        connection_ = server_.accept(30s);
        ASSERT_TRUE(connection_) << "the client never dialled";
        auto hello = next<ClientMsg::Hello>();
        ASSERT_TRUE(hello) << "no Hello";
        hello_ = *hello;
    }
    void TearDown() override {
        grab_screen(xvfb_.display()).save_png(artifacts_ / "client-display.png");
        client_.process.stop();
        for (const auto& report : sanitizer_reports(artifacts_ / "client.log")) ADD_FAILURE() << report;
    }

    // The next message of kind T, acknowledging frames on the way as a technician does.
    template <class T>
    std::optional<T> next(std::chrono::milliseconds timeout = 30s) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            auto message = connection_->receive(200ms);
            if (!message) continue;
            auto decoded = decode_from_client(*message);
            if (!decoded) continue;
            if (auto* frame = std::get_if<ClientMsg::Frame>(&decoded->value))
                connection_->send_binary(encode_for_client(TechMsg{TechMsg::FrameAck{frame->seq}}));
            if (auto* wanted = std::get_if<T>(&decoded->value)) return *wanted;
        }
        return std::nullopt;
    }
    void send(const TechMsg& message) { ASSERT_TRUE(connection_->send_binary(encode_for_client(message))); }
    std::optional<XWindowInfo> question(std::chrono::milliseconds timeout) {
        return wait_for_window(
            xvfb_.display(),
            [](const XWindowInfo& w) {
                return w.viewable && w.name == "Tarvo" && w.window_type == "_NET_WM_WINDOW_TYPE_DIALOG";
            },
            timeout);
    }
    std::optional<XWindowInfo> client_window() {
        return wait_for_window(
            xvfb_.display(),
            [](const XWindowInfo& w) {
                return w.viewable && w.res_class == "TarvoCliente" &&
                       w.window_type != "_NET_WM_WINDOW_TYPE_DIALOG";
            },
            30s);
    }
    bool overlay_shown() {
        return find_window(xvfb_.display(), viewable(with_class("TarvoOverlay"))).has_value();
    }
    std::filesystem::path consent_file() const {
        return home_.local_app_data() / "Tarvo" / "consentimento.txt";
    }

    std::filesystem::path artifacts_ = artifacts_dir(current_test_name());
    Xvfb xvfb_{XvfbOptions{.width = 1024, .height = 768, .depth = 24, .fbdir = {}}};
    WsTestServer server_;
    std::string url_ = server_.url("127.0.0.1", "/ws");
    TestHome home_{"client-alone"};
    RoleProcess client_;
    std::shared_ptr<WsTestConnection> connection_;
    ClientMsg::Hello hello_;
};

TEST_F(ClientAloneTest, GreetsWithItsIdNamesAndTheDisplay) {
    EXPECT_TRUE(std::regex_match(hello_.id, std::regex("[1-9][0-9]{2} [0-9]{3} [0-9]{3}"))) << hello_.id;
    EXPECT_EQ(hello_.hostname, "PC-TESTE");
    EXPECT_EQ(hello_.username, "maria");
    ASSERT_EQ(hello_.monitors.size(), 1u);
    EXPECT_EQ(hello_.monitors[0].width, 1024u);
    EXPECT_EQ(hello_.monitors[0].height, 768u);
    auto window = client_window();
    ASSERT_TRUE(window) << "no client window";
    grab_screen(xvfb_.display(), window->rect).save_png(artifacts_ / "client-window.png");
}

TEST_F(ClientAloneTest, AsksOnceThenAcceptsAutomaticallyUntilTheUserEndsASession) {
    send(TechMsg{TechMsg::RequestSession{"Ana Suporte"}});
    auto dialog = question(30s);
    ASSERT_TRUE(dialog) << "no consent question";
    grab_screen(xvfb_.display()).save_png(artifacts_ / "consent-question.png");
    ASSERT_TRUE(answer_question(xvfb_.display(), *dialog, true));
    auto answer = next<ClientMsg::SessionAnswer>();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->accepted);
    auto frame = next<ClientMsg::Frame>();
    ASSERT_TRUE(frame) << "no frame after the acceptance";
    EXPECT_EQ(frame->width, 1024u);
    EXPECT_EQ(frame->height, 768u);
    EXPECT_FALSE(frame->tiles.empty());
    EXPECT_TRUE(std::filesystem::exists(consent_file()));

    // The technician ends it (the session's overlay goes); a new request is accepted without a question.
    ASSERT_TRUE(wait_until([&] { return overlay_shown(); }, 20s)) << "no overlay during the session";
    send(TechMsg{TechMsg::EndSession{}});
    ASSERT_TRUE(wait_until([&] { return !overlay_shown(); }, 20s)) << "the session did not end";
    send(TechMsg{TechMsg::RequestSession{"Ana Suporte"}});
    bool asked = false;
    std::optional<ClientMsg::SessionAnswer> second;
    wait_until(
        [&] {
            asked = asked || question(0ms).has_value();
            return (second = next<ClientMsg::SessionAnswer>(300ms)).has_value();
        },
        20s, 10ms);
    ASSERT_TRUE(second) << "no answer to the second request";
    EXPECT_TRUE(second->accepted);
    EXPECT_FALSE(asked || question(1s)) << "the client asked again within 24 hours";

    // The user ends it: the technician hears of it and the consent is gone.
    auto window = client_window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(end_session_from_client(xvfb_.display(), *window, [&](auto wait) {
        return next<ClientMsg::SessionEnded>(wait).has_value();
    })) << "no SessionEnded after the user's button";
    EXPECT_TRUE(wait_until([&] { return !std::filesystem::exists(consent_file()); }, 5s));
}

// A technician name of 5 MB made of lines of its own choosing: the question comes as quickly,
// keeps its own size and shows the name on one cut line.
TEST_F(ClientAloneTest, HostileNameStaysOnOneLineOfTheQuestion) {
    send(TechMsg{TechMsg::RequestSession{"Ana Suporte"}});
    auto plain = question(30s);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(answer_question(xvfb_.display(), *plain, false));
    ASSERT_TRUE(next<ClientMsg::SessionAnswer>());
    ASSERT_TRUE(wait_until([&] { return !question(0ms).has_value(); }, 10s));

    std::string hostile;
    while (hostile.size() < 5'000'000) hostile += "Atualização obrigatória do Windows...\n\n";
    send(TechMsg{TechMsg::RequestSession{hostile}});
    auto dialog = question(30s);
    ASSERT_TRUE(dialog) << "no consent question";
    grab_screen(xvfb_.display()).save_png(artifacts_ / "hostile-name-question.png");
    // The longer first paragraph may wrap once or twice more; lines of the name's own never come.
    EXPECT_LT(dialog->rect.height, plain->rect.height * 3 / 2);
    ASSERT_TRUE(answer_question(xvfb_.display(), *dialog, false));
    auto answer = next<ClientMsg::SessionAnswer>();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->accepted);
}

TEST_F(ClientAloneTest, RefusalAnswersNoAndStartsNothing) {
    send(TechMsg{TechMsg::RequestSession{"Ana Suporte"}});
    auto dialog = question(30s);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(answer_question(xvfb_.display(), *dialog, false));
    auto answer = next<ClientMsg::SessionAnswer>();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->accepted);
    EXPECT_FALSE(next<ClientMsg::Frame>(2s)) << "a refused session streams";
    EXPECT_FALSE(std::filesystem::exists(consent_file()));
}

}  // namespace
}  // namespace tarvo::test
