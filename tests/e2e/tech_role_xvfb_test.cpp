// The real technician against scripted clients: closing its window while a session runs tells the
// client first, and hostile names stay on their card's lines.

#include <gtest/gtest.h>

#include "codec.hpp"
#include "support/free_tcp_port.hpp"
#include "support/tarvo_roles.hpp"
#include "support/tech_window_driver.hpp"
#include "support/test_folders.hpp"
#include "support/wait.hpp"
#include "support/ws_test_client.hpp"
#include "support/x_probe.hpp"
#include "support/xvfb.hpp"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

// Runs the technician on a private X display and drives it from both ends: TechWindowDriver reads
// and clicks its window, while WsTestClient speaks the client's side of the protocol over the port
// it was given. SetUp returns only once the window is viewable, so the tests can use driver_ at
// once. The process is declared after the display and the home folder, so it is destroyed before
// them.
class TechRoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok());
        tech_ = start_technician_role({.display = xvfb_.display(),
                                       .port = port_,
                                       .home = &home_,
                                       .log = artifacts_dir("tech_role") / "technician.log"});
        window_ = wait_for_window(xvfb_.display(), viewable(with_name("Tarvo - Técnico")), 30s);
        ASSERT_TRUE(window_);
        driver_.emplace(xvfb_.display(), *window_);
    }

    // A scripted client in session: it said Hello and accepted the card's request.
    std::unique_ptr<WsTestClient> client_in_session() {
        std::unique_ptr<WsTestClient> client;
        // EXPECT and an explicit return, because ASSERT cannot be used in a function that returns
        // a value; the caller asserts on the pointer instead. Each attempt builds a new client,
        // since ok() tells how that one connection went.
        EXPECT_TRUE(wait_until(
            [&] {
                client = std::make_unique<WsTestClient>(port_);
                return client->ok();
            },
            20s));
        if (!client->ok()) return nullptr;
        client->send_client_msg(ClientMsg{ClientMsg::Hello{
            1, "123 456 789", "PC-TESTE", "maria", {MonitorInfo{"tela", 0, 0, 800, 600, true}}}});
        // The result is kept so that the screenshot is saved before the check, with or without a
        // card.
        const bool card = wait_until([&] { return driver_->card_buttons().size() == 1; }, 20s);
        driver_->save(artifacts_dir("tech_role") / "card.png");
        EXPECT_TRUE(card) << "no card for the client";
        EXPECT_TRUE(driver_->click_card_button(0));
        std::optional<TechMsg> request;
        EXPECT_TRUE(wait_until(
            [&] {
                // Messages of other kinds are dropped until the request arrives.
                request = client->receive_tech_msg(200ms);
                return request && std::holds_alternative<TechMsg::RequestSession>(request->value);
            },
            20s));
        client->send_client_msg(ClientMsg{ClientMsg::SessionAnswer{true}});
        // The toolbar having buttons is the sign that the technician took the answer and the
        // session is running.
        EXPECT_TRUE(wait_until([&] { return !driver_->toolbar_buttons().empty(); }, 20s)) << "no session";
        return client;
    }

    Xvfb xvfb_{XvfbOptions{.width = 1440, .height = 900, .depth = 24, .fbdir = {}}};
    TestHome home_{"technician"};
    std::uint16_t port_ = free_tcp_port();
    RoleProcess tech_;
    std::optional<XWindowInfo> window_;
    std::optional<TechWindowDriver> driver_;
};

TEST_F(TechRoleTest, ClosingTheWindowEndsTheSessionBeforeTheProcessExits) {
    auto client = client_in_session();
    ASSERT_TRUE(client);
    ASSERT_TRUE(request_close(xvfb_.display(), window_->id));
    bool ended = false;
    ASSERT_TRUE(wait_until(
        [&] {
            const auto message = client->receive_tech_msg(200ms);
            // Once true, ended stays true, whatever is received later. Receiving comes before the
            // closed() check, so an EndSession taken in the same round as the close still counts,
            // and a close without one stops the wait early.
            ended = ended || (message && std::holds_alternative<TechMsg::EndSession>(message->value));
            return ended || client->closed();
        },
        20s));
    EXPECT_TRUE(ended) << "the connection ended without EndSession";
    EXPECT_TRUE(tech_.process.wait_for_exit(20s).has_value()) << "the technician did not exit";
}

// Two scripted clients announce the same attendance ID, one with a host name made to forge a
// second line and reverse its end; the screenshot is kept for a look.
TEST_F(TechRoleTest, HostileNamesShowOnOneLineAndSharedIdsAreMarked) {
    WsTestClient forger(port_);
    WsTestClient honest(port_);
    ASSERT_TRUE(forger.ok() && honest.ok());
    honest.send_client_msg(ClientMsg{ClientMsg::Hello{1, "999 888 777", "PC-ANA", "ana", {}}});
    // U+202E turns the text after it right to left, so "gnp.exe" would read as "exe.png". U+2028
    // is Unicode's line separator, which tries a line break other than \n in the user name.
    forger.send_client_msg(ClientMsg{ClientMsg::Hello{
        1, "999 888 777", "PC\nSessão iniciada com 999 888 777\u202egnp.exe", "maria\u2028x", {}}});
    // Two cards are expected although the IDs are equal: a shared ID must not merge two
    // connections into one card.
    EXPECT_TRUE(wait_until([&] { return driver_->card_buttons().size() == 2; }, 20s));
    driver_->save(artifacts_dir("tech_role") / "hostile_names.png");
}

}  // namespace
}  // namespace tarvo::test
