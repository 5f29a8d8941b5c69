#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/clipboard/clipboard_sync.hpp"
#include "client/clipboard/clipboard_watch.hpp"
#include "platform/clipboard.hpp"
#include "support/wait.hpp"
#include "support/x_probe.hpp"
#include "support/xvfb.hpp"

namespace tarvo::client {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The client's watcher on a real X clipboard, with xclip as the other program.
class ClipboardSyncXvfb : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xvfb_ = new test::Xvfb(); }
    static void TearDownTestSuite() {
        delete xvfb_;
        xvfb_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(xvfb_->ok());
        folder_ = fs::temp_directory_path() / ("tarvo-clipsync-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        watch_.pass();  // takes the current counter as seen
    }
    void TearDown() override { fs::remove_all(folder_); }

    // xclip serves the selection from a child that may take it only after the command returned.
    void xclip_copies(const std::string& content, const std::string& type = "UTF8_STRING") {
        const auto before = platform::clipboard_change_counter().value_or(0);
        const fs::path path = folder_ / "in";
        std::ofstream(path, std::ios::binary) << content;
        ASSERT_EQ(xvfb_->run("timeout 10 xclip -selection clipboard -t " + type + " -i " + path.string()), 0);
        ASSERT_TRUE(test::wait_until(
            [&] { return platform::clipboard_change_counter().value_or(0) != before; }, 5s, 10ms));
    }

    static test::Xvfb* xvfb_;
    fs::path folder_;
    std::atomic<bool> session_active{false};
    std::mutex last_clipboard_mutex;
    std::string last_clipboard;
    std::vector<std::string> sent;
    ClipboardWatch watch_{session_active,
                          last_clipboard_mutex,
                          last_clipboard,
                          {platform::clipboard_change_counter, platform::read_clipboard_text},
                          [this](const ClientMsg& msg) {
                              sent.push_back(std::get<ClientMsg::Clipboard>(msg.value).text);
                              return true;
                          }};
};

test::Xvfb* ClipboardSyncXvfb::xvfb_ = nullptr;

TEST_F(ClipboardSyncXvfb, OnlyCopiesMadeDuringTheSessionTravelOnce) {
    xclip_copies("copiado antes da sess\xC3\xA3o");
    watch_.pass();
    session_active = true;
    watch_.pass();
    EXPECT_TRUE(sent.empty());

    xclip_copies("a\xC3\xA7\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x98\x80");
    watch_.pass();
    xclip_copies("a\xC3\xA7\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x98\x80");
    watch_.pass();
    EXPECT_EQ(sent, (std::vector<std::string>{"a\xC3\xA7\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x98\x80"}));
}

TEST_F(ClipboardSyncXvfb, TextsUpToAMillionBytesTravelAndNothingElse) {
    session_active = true;
    xclip_copies(std::string(1'000'000, 'm'));
    watch_.pass();
    xclip_copies(std::string(1'000'001, 'n'));
    watch_.pass();
    xclip_copies("\x89PNG\r\n\x1a\n", "image/png");
    watch_.pass();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 1'000'000u);
}

TEST_F(ClipboardSyncXvfb, TheTechniciansTextLandsOnTheClipboardAndIsNotSentBack) {
    session_active = true;
    const std::string text =
        "do t\xC3\xA9"
        "cnico";
    const auto before = platform::clipboard_change_counter().value_or(0);
    {
        std::lock_guard lock(last_clipboard_mutex);
        last_clipboard = text;
    }
    set_clipboard_text(text);
    ASSERT_TRUE(test::wait_until([&] { return platform::clipboard_change_counter().value_or(0) != before; },
                                 5s, 10ms));
    watch_.pass();
    EXPECT_EQ(test::read_clipboard(xvfb_->display()), text);
    EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace tarvo::client
