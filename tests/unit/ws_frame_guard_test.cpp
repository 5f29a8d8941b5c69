#include "client/network/ws_frame_guard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo::client {
namespace {

constexpr std::uint64_t kLimit = 16 * 1024 * 1024;
const std::string kResponse =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";

// A server frame header (unmasked unless a mask key is given) announcing `length` payload bytes.
std::vector<std::uint8_t> frame_header(std::uint64_t length, bool masked = false) {
    std::vector<std::uint8_t> header{0x82};
    const std::uint8_t mask_bit = masked ? 0x80 : 0;
    if (length < 126) {
        header.push_back(mask_bit | static_cast<std::uint8_t>(length));
    } else if (length <= 0xFFFF) {
        header.push_back(mask_bit | 126);
        header.push_back(static_cast<std::uint8_t>(length >> 8));
        header.push_back(static_cast<std::uint8_t>(length));
    } else {
        header.push_back(mask_bit | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            header.push_back(static_cast<std::uint8_t>(length >> shift));
    }
    if (masked) header.insert(header.end(), {1, 2, 3, 4});
    return header;
}

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// Feeds `stream` one byte at a time (the hardest split) and whole; both must agree.
bool accepted(const std::vector<std::uint8_t>& stream) {
    WsFrameGuard whole(kLimit);
    WsFrameGuard bytewise(kLimit);
    bool bytewise_ok = true;
    for (auto byte : stream) bytewise_ok = bytewise.feed({&byte, 1}) && bytewise_ok;
    const bool whole_ok = whole.feed(stream);
    EXPECT_EQ(whole_ok, bytewise_ok);
    return whole_ok;
}

std::vector<std::uint8_t> response_then(std::initializer_list<std::vector<std::uint8_t>> parts) {
    auto stream = bytes_of(kResponse);
    for (const auto& part : parts) stream.insert(stream.end(), part.begin(), part.end());
    return stream;
}

TEST(WsFrameGuard, LetsFramesUpToTheLimitThrough) {
    for (std::uint64_t length : {0ull, 125ull, 126ull, 65'535ull, 65'536ull}) {
        EXPECT_TRUE(accepted(response_then(
            {frame_header(length), std::vector<std::uint8_t>(length, 0xAB), frame_header(3), {1, 2, 3}})))
            << length;
    }
    EXPECT_TRUE(accepted(response_then({frame_header(kLimit)})));
}

TEST(WsFrameGuard, RefusesAFrameOverTheLimitFromItsHeader) {
    EXPECT_FALSE(accepted(response_then({frame_header(kLimit + 1)})));
    EXPECT_FALSE(accepted(response_then({frame_header(~0ull)})));
    EXPECT_FALSE(accepted(response_then({frame_header(kLimit + 1, true)})));
}

TEST(WsFrameGuard, FindsTheFrameAfterPayloadsAndMaskKeys) {
    // The 0x82 0xFF bytes inside the first payload are data, not a header.
    std::vector<std::uint8_t> payload{0x82, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(accepted(
        response_then({frame_header(4, true), payload, frame_header(10), std::vector<std::uint8_t>(10)})));
    EXPECT_FALSE(accepted(response_then({frame_header(4), payload, frame_header(kLimit + 1)})));
}

TEST(WsFrameGuard, IgnoresTheHttpResponse) {
    // Header lines that would look like a huge frame are not frames.
    EXPECT_TRUE(accepted(bytes_of("HTTP/1.1 101 OK\r\nX: \x82\x7f\xff\xff\xff\xff\xff\xff\xff\xff\r\n\r\n")));
}

TEST(WsFrameGuard, StaysRefusedOnceRefused) {
    WsFrameGuard guard(kLimit);
    ASSERT_FALSE(guard.feed(response_then({frame_header(kLimit + 1)})));
    auto small = frame_header(1);
    EXPECT_FALSE(guard.feed(small));
}

}  // namespace
}  // namespace tarvo::client
