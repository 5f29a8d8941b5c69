/*
 * Runs one session over a real X clipboard and a live server, calling the clipboard watch by hand
 * so that each pass happens at a known point. The text last seen is kept in last_clipboard, and a
 * pass sends only what differs from it. After each pass that must stay silent, the client asks for
 * an acknowledgement, which an unwanted clipboard message would precede.
 */
#include <gtest/gtest.h>

#include "platform/clipboard.hpp"
#include "support/tech_server_fixture.hpp"
#include "support/xclip_tool.hpp"
#include "support/xvfb.hpp"
#include "tech/clipboard_watch.hpp"

namespace tarvo::tech {
namespace {

using namespace std::chrono_literals;

// Gives nullopt both for no message and for one of another kind, so comparing the result with a
// text fails in either case.
std::optional<std::string> clipboard_of(const std::optional<TechMsg>& message) {
    if (!message) return std::nullopt;
    if (auto* clipboard = std::get_if<TechMsg::Clipboard>(&message->value)) return clipboard->text;
    return std::nullopt;
}

// A session's clipboard on a real display: the text already copied stays home, the client's text
// lands on the technician's clipboard without coming back, a new copy on the technician travels.
TEST(TechClipboardSession, TextsTravelWithoutEchoes) {
    test::Xvfb xvfb;
    ASSERT_TRUE(xvfb.ok());
    test::TechServer server;
    test::Client client(server, "123 123 123");
    ASSERT_TRUE(test::xclip_offers(xvfb, "copiado antes"));

    server.set_status(client.connection, SessionStatus::Requested);
    ASSERT_TRUE(client.ws.send_client_msg(test::answer(true)));
    ASSERT_TRUE(server.logged("Sessão iniciada com 123 123 123"));
    // Starting the session records the text already on the clipboard, so the pass below finds
    // nothing new to send.
    EXPECT_EQ(server.with_state([](TechState& s) { return s.last_clipboard; }), "copiado antes");
    clipboard_watch_pass(server.state(), read_clipboard_text);
    EXPECT_TRUE(test::is_frame_ack(client.sync(1), 1));

    ASSERT_TRUE(client.ws.send_client_msg(ClientMsg{ClientMsg::Clipboard{"do cliente ✓"}}));
    EXPECT_TRUE(test::is_frame_ack(client.sync(2), 2));
    EXPECT_EQ(test::clipboard_tool_reads(xvfb, "xclip -selection clipboard -o"), "do cliente ✓");
    clipboard_watch_pass(server.state(), read_clipboard_text);
    EXPECT_TRUE(test::is_frame_ack(client.sync(3), 3));

    ASSERT_TRUE(test::xclip_offers(xvfb, "do técnico"));
    clipboard_watch_pass(server.state(), read_clipboard_text);
    EXPECT_EQ(clipboard_of(client.ws.receive_tech_msg()), "do técnico");
}

}  // namespace
}  // namespace tarvo::tech
