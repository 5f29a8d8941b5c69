#pragma once

// Follows the bytes that a WebSocket client receives (the server's HTTP response, then frames)
// and tells when a frame header announces a payload above the limit. The WebSocket library
// limits whole messages only; this refuses a single oversized frame before its payload is read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvo::client {

class WsFrameGuard {
public:
    explicit WsFrameGuard(std::uint64_t max_frame_payload) : max_payload_(max_frame_payload) {}

    // Feeds the next bytes in arrival order; false once a frame over the limit was announced
    // (and from then on).
    bool feed(std::span<const std::uint8_t> bytes);

private:
    enum class Phase { HttpResponse, FrameHeader, Payload, Refused };

    void feed_http(std::uint8_t byte);
    void feed_header(std::uint8_t byte);
    std::size_t header_length() const;

    std::uint64_t max_payload_;
    Phase phase_ = Phase::HttpResponse;
    std::uint32_t http_tail_ = 0;  // the last four bytes of the response, to find its blank line
    std::array<std::uint8_t, 14> header_{};
    std::size_t header_filled_ = 0;
    std::uint64_t payload_left_ = 0;
};

}  // namespace tarvo::client
