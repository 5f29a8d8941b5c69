/*
 * Runs clipboard_watch_pass on a TechState whose one client, id 5, owns a real queue, and checks
 * what each pass puts there. pass_with supplies the clipboard content, runs one pass, then takes
 * at most one item from the queue and decodes it. last_clipboard carries over between the passes
 * of one test, so the order of the calls matters.
 */
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "codec.hpp"
#include "tech/client_queue.hpp"
#include "tech/clipboard_watch.hpp"

namespace tarvo::tech {
namespace {

class ClipboardWatch : public ::testing::Test {
protected:
    void SetUp() override {
        ClientEntry entry;
        entry.queue_tx = queue_.sender;
        state_.clients.emplace(5, entry);
        state_.active_client = 5;
    }

    // One pass with the clipboard holding `text`; what it sent, if anything.
    std::optional<std::string> pass_with(std::optional<std::string> text) {
        // The reader counts its calls, which separates a pass that read and sent nothing from one
        // that never read.
        clipboard_watch_pass(state_, [&] {
            ++reads_;
            return text;
        });
        auto item = queue_.receiver->try_receive();
        if (!item) return std::nullopt;
        auto decoded = decode_tech_msg(*item);
        EXPECT_TRUE(decoded);
        return std::get<TechMsg::Clipboard>(decoded->value).text;
    }

    boost::asio::io_context context_;
    // Must stay declared after context_, whose executor its initializer uses.
    ClientQueue queue_ = make_client_queue(context_.get_executor());
    TechState state_;
    int reads_ = 0;
};

TEST_F(ClipboardWatch, SendsEachNewTextOnce) {
    EXPECT_EQ(pass_with("A"), "A");
    EXPECT_EQ(pass_with("A"), std::nullopt);
    EXPECT_EQ(pass_with("B"), "B");
    // A goes out again after B: only the latest text is remembered, not a history.
    EXPECT_EQ(pass_with("A"), "A");
    EXPECT_EQ(state_.last_clipboard, "A");
}

TEST_F(ClipboardWatch, SizeLimitsAndUnreadableClipboards) {
    std::string largest(kMaxClipboardBytes, 'x');
    EXPECT_EQ(pass_with(largest), largest);
    EXPECT_EQ(pass_with(std::string(kMaxClipboardBytes + 1, 'y')), std::nullopt);
    EXPECT_EQ(state_.last_clipboard, largest);
    EXPECT_EQ(pass_with(""), std::nullopt);
    EXPECT_EQ(pass_with(std::nullopt), std::nullopt);
    EXPECT_EQ(state_.last_clipboard, largest);
}

TEST_F(ClipboardWatch, ATextJustReceivedIsNotSentBack) {
    state_.last_clipboard = "do cliente";
    EXPECT_EQ(pass_with("do cliente"), std::nullopt);
}

TEST_F(ClipboardWatch, WithoutSessionTheClipboardIsNotRead) {
    state_.active_client.reset();
    EXPECT_EQ(pass_with("A"), std::nullopt);
    state_.active_client = 9;  // names a connection that is gone
    EXPECT_EQ(pass_with("A"), std::nullopt);
    EXPECT_EQ(reads_, 0);
    EXPECT_EQ(state_.last_clipboard, "");
}

}  // namespace
}  // namespace tarvo::tech
