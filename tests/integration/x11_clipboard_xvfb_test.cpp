#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clipboard.hpp"
#include "support/xclip_tool.hpp"
#include "support/xvfb.hpp"

namespace tarvo::platform {
namespace {

using namespace std::chrono_literals;

class X11Clipboard : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xvfb_ = new test::Xvfb(); }
    static void TearDownTestSuite() {
        delete xvfb_;
        xvfb_ = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(xvfb_->ok()); }

    void xclip_offers(const std::string& text, const std::string& type = "UTF8_STRING") {
        ASSERT_TRUE(test::xclip_offers(*xvfb_, text, type));
    }
    std::optional<std::string> xclip_reads() {
        return test::clipboard_tool_reads(*xvfb_, "xclip -selection clipboard -o");
    }
    // xsel fetches anything above about 250 KB in INCR chunks.
    std::optional<std::string> xsel_reads() {
        return test::clipboard_tool_reads(*xvfb_, "xsel --clipboard --output");
    }

    static test::Xvfb* xvfb_;
};

test::Xvfb* X11Clipboard::xvfb_ = nullptr;

std::string big_text(std::size_t size) {
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; text.size() < size; ++i) text.push_back(static_cast<char>('a' + i % 26));
    return text;
}

TEST_F(X11Clipboard, TextsTravelBothWays) {
    // 1,000,000 bytes is the largest text the roles send; 3,000,000 needs INCR in both directions.
    for (std::string text : {std::string("olá, técnico ✓ 😀"), big_text(1'000'000), big_text(3'000'000)}) {
        SCOPED_TRACE(text.size());
        ASSERT_TRUE(write_clipboard_text(text));
        EXPECT_TRUE(read_clipboard_text() == text);  // our own text, while we own it
        EXPECT_TRUE(xclip_reads() == text);
        EXPECT_TRUE(xsel_reads() == text);

        std::string other = "x" + text;
        xclip_offers(other);
        auto read = read_clipboard_text();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->size(), other.size());
        EXPECT_TRUE(*read == other);
    }
}

TEST_F(X11Clipboard, EmptyAndNonTextClipboards) {
    xclip_offers("");
    EXPECT_EQ(read_clipboard_text().value_or("absent"), "");

    xclip_offers("\x89PNG\r\n", "image/png");
    EXPECT_EQ(read_clipboard_text(), std::nullopt);
}

TEST_F(X11Clipboard, LatinOneOwnersAreReadAsUtf8) {
    xclip_offers("caf\xE9", "STRING");
    EXPECT_EQ(read_clipboard_text(), "café");
}

TEST_F(X11Clipboard, ChangeCounterCountsEveryNewOwner) {
    auto before = clipboard_change_counter();
    ASSERT_TRUE(before);
    ASSERT_TRUE(write_clipboard_text("one"));
    xclip_offers("two");
    // The notices arrive on the service's own connection; give them a bounded moment.
    for (int i = 0; i < 200 && clipboard_change_counter() < *before + 2; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_GE(*clipboard_change_counter(), *before + 2);
}

}  // namespace
}  // namespace tarvo::platform
