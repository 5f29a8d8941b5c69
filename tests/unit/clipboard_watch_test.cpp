#include "client/clipboard_watch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo::client {
namespace {

// A clipboard whose owner changes at each copy, and the messages the watcher queued.
class ClipboardWatchTest : public ::testing::Test {
protected:
    void copy(std::optional<std::string> text) {
        ++*counter;
        content = std::move(text);
    }
    std::vector<std::string> sent_texts() const {
        std::vector<std::string> texts;
        for (const auto& msg : sent) texts.push_back(std::get<ClientMsg::Clipboard>(msg.value).text);
        return texts;
    }

    std::optional<std::uint64_t> counter = 0;
    std::optional<std::string> content;
    int reads = 0;
    bool connected = true;
    std::vector<ClientMsg> sent;
    struct {
        std::atomic<bool> session_active{false};
        std::mutex clipboard_mutex;
        std::string last_clipboard;
    } shared;
    ClipboardWatch watch{shared.session_active,
                         shared.clipboard_mutex,
                         shared.last_clipboard,
                         {[this] { return counter; },
                          [this] {
                              ++reads;
                              return content;
                          }},
                         [this](const ClientMsg& msg) {
                             if (connected) sent.push_back(msg);
                             return connected;
                         }};
};

TEST_F(ClipboardWatchTest, ACopyMadeOutsideASessionIsNeverSent) {
    copy("antes");
    watch.pass();
    shared.session_active = true;
    watch.pass();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(reads, 0);
}

TEST_F(ClipboardWatchTest, EachNewTextGoesOnceAndIsRemembered) {
    shared.session_active = true;
    copy("a\xC3\xA7\xC3\xA3o");
    watch.pass();
    watch.pass();                // no change since
    copy("a\xC3\xA7\xC3\xA3o");  // the same text copied again
    watch.pass();
    copy("outro");
    copy("terceiro");  // two copies within one pass: only what is there now
    watch.pass();
    EXPECT_EQ(sent_texts(), (std::vector<std::string>{"a\xC3\xA7\xC3\xA3o", "terceiro"}));
    EXPECT_EQ(shared.last_clipboard, "terceiro");
}

TEST_F(ClipboardWatchTest, OnlyTextsOfOneToAMillionBytesTravelAndAFailedReadIsNotRetried) {
    shared.session_active = true;
    struct Case {
        const char* name;
        std::optional<std::string> content;
        bool sent;
    };
    const Case cases[] = {
        {"exactly 1,000,000 bytes", std::string(1'000'000, 'x'), true},
        {"1,000,001 bytes", std::string(1'000'001, 'y'), false},
        {"empty text", std::string(), false},
        {"no text (an image, files)", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        copy(c.content);
        watch.pass();
        EXPECT_EQ(sent.size(), c.sent ? 1u : 0u);
        const int reads_before = reads;
        watch.pass();  // the clipboard did not change: it is not read again
        EXPECT_EQ(reads, reads_before);
    }
    EXPECT_EQ(shared.last_clipboard, std::string(1'000'000, 'x'));
}

TEST_F(ClipboardWatchTest, TheTechniciansTextIsNotEchoed) {
    shared.session_active = true;
    {
        std::lock_guard lock(shared.clipboard_mutex);
        shared.last_clipboard =
            "do t\xC3\xA9"
            "cnico";
    }
    copy(
        "do t\xC3\xA9"
        "cnico");  // our own write changes the owner too
    watch.pass();
    EXPECT_TRUE(sent.empty());
}

TEST_F(ClipboardWatchTest, ATextThatCouldNotBeQueuedIsNotOfferedAgain) {
    shared.session_active = true;
    connected = false;
    copy("perdido");
    watch.pass();
    connected = true;
    copy("perdido");
    watch.pass();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(shared.last_clipboard, "perdido");
}

TEST_F(ClipboardWatchTest, WithoutADesktopNothingIsRead) {
    shared.session_active = true;
    counter = std::nullopt;
    content = "x";
    watch.pass();
    watch.pass();
    EXPECT_EQ(reads, 0);
}

}  // namespace
}  // namespace tarvo::client
